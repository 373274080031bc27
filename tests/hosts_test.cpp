// The host side: options, key names, screen conversion, and whole headless runs with their files.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "driver_file.h"
#include "hosts/capture/trace_file.h"
#include "hosts/headless.h"
#include "hosts/options.h"
#include "hosts/run.h"
#include "hosts/screen.h"
#include "hosts/session.h"
#include "support/png_read.h"
#include "support/test_host.h"

namespace {

using testing_support::DataFolder;
using testing_support::PngImage;
using testing_support::ReadPng;

TEST(HostOptions, KeyScriptsAndTheirErrors) {
    hosts::Options options;
    std::string error;
    ASSERT_TRUE(
        hosts::ParseKeyScript("200:Esc,40:Enter,41:F1,42:a,43:CtrlBreak,44:ctrlc", options, error));
    ASSERT_EQ(options.keys.size(), 6U);
    EXPECT_EQ(options.keyMode, hosts::KeyMode::Script);
    EXPECT_EQ(options.keys[0].retrace, 40U);
    EXPECT_EQ(options.keys[0].key.key.character, 13);
    EXPECT_EQ(options.keys[1].key.key.scanCode, 0x3B);
    EXPECT_EQ(options.keys[2].key.key.character, 'a');
    EXPECT_TRUE(options.keys[3].key.ctrlBreak);
    EXPECT_EQ(options.keys[4].key.key.character, 3);
    EXPECT_EQ(options.keys[5].key.key.character, 27);
    for (const char* bad : {"40", "x:Enter", "40:Nope", "-1:Enter", "40:"}) {
        hosts::Options o;
        EXPECT_FALSE(hosts::ParseKeyScript(bad, o, error)) << bad;
        EXPECT_FALSE(error.empty());
    }
    hosts::Options automatic;
    ASSERT_TRUE(hosts::ParseKeyScript("auto", automatic, error));
    EXPECT_EQ(automatic.keyMode, hosts::KeyMode::Auto);
}

TEST(HostOptions, CommandLine) {
    std::string error;
    const auto options =
        hosts::ParseOptions({"--headless", "--seed", "7", "--screenshot", "10:a.png", "--heap",
                             "1000", "--unpaced", "--max-retraces", "99", "--aspect", "square",
                             "--scale", "2", "--stereo-separation", "200"},
                            error);
    ASSERT_TRUE(options) << error;
    EXPECT_TRUE(options->headless);
    EXPECT_EQ(options->seed, 7U);
    EXPECT_EQ(options->screenshots.at(0).path, "a.png");
    EXPECT_EQ(options->heapBytes, 1000U);
    EXPECT_EQ(options->maxRetraces, 99U);
    EXPECT_EQ(options->aspect, hosts::Aspect::Square);
    EXPECT_EQ(options->stereoSeparation, 200);
    for (const std::vector<std::string>& bad : {std::vector<std::string>{"--seed"},
                                                {"--seed", "x"},
                                                {"--bogus"},
                                                {"--scale", "0"},
                                                {"--aspect", "16:9"},
                                                {"--screenshot", "a.png"},
                                                {"--screenshot", "5:shot.jpg"},
                                                {"--screenshot", "5:.png"},
                                                {"--screenshot-4x3", "5:shot.png.txt"},
                                                {"--heap", "-5"},
                                                {"--record", "out"},  // a folder wants its /
                                                {"--record", "intro.avi"},
                                                {"--record", ".mp4"},
                                                {"--stereo-separation"},
                                                {"--stereo-separation", "201"},
                                                {"--stereo-separation", "-1"},
                                                {"--stereo-separation", "50%"}}) {
        EXPECT_FALSE(hosts::ParseOptions(bad, error)) << bad[0];
        EXPECT_NE(error.find(bad[0]), std::string::npos) << error;
    }
    // An empty value that should name a file or a folder says so.
    for (const char* option : {"--record", "--trace", "--data"}) {
        EXPECT_FALSE(hosts::ParseOptions({option, ""}, error)) << option;
        EXPECT_NE(error.find("empty"), std::string::npos) << error;
    }
}

TEST(HostOptions, RecordTargetsByTrailingSlashOrExtensionInAnyCase) {
    using hosts::RecordKind;
    const std::pair<const char*, std::optional<RecordKind>> cases[] = {
        {"out/", RecordKind::Folder}, {"/", RecordKind::Folder},      {"a.mp4", RecordKind::Mp4},
        {"A.MP4", RecordKind::Mp4},   {"x/b.WebM", RecordKind::Webm}, {"out", std::nullopt},
        {"a.mp4.png", std::nullopt},  {"mp4", std::nullopt},          {"", std::nullopt},
        {"c.Mkv", RecordKind::Mkv},   {"mkv", std::nullopt},
    };
    for (const auto& [path, kind] : cases) EXPECT_EQ(hosts::RecordKindOf(path), kind) << path;
}

// A moment is a retrace number or machine time, which names the first retrace at or after it (a
// retrace comes every 14.268 ms: retrace 3472 at 49.539 s, 3471 at 49.525 s), up to the last
// moment, a day in: 1440:00.00 is retrace 6055431 (at 86400.0086 s).
TEST(HostOptions, MomentsAreRetracesOrMachineTime) {
    const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
        {"0", 0},
        {"3472", 3472},
        {"6055431", 6055431},
        {"0006055431", 6055431},
        {"1439:59.99", 6055430},
        {"1440:00", 6055431},
        {"1440:00.00", 6055431},
        {"6055432", std::nullopt},
        {"1440:00.01", std::nullopt},
        {"1441:00", std::nullopt},
        {"18446744074", std::nullopt},  // its time would overflow 64 bits
        {"18446744073709551615", std::nullopt},
        {"4400000:00", std::nullopt},  // an estimate of its retrace would overflow
        {"5000000:00", std::nullopt},
        {"9999999:59.99", std::nullopt},
        {"99999999999999999999999999:00", std::nullopt},
        {"0:00", 0},
        {"0:00.00", 0},
        {"0:00.01", 1},      // 10 ms: retrace 1 is at 14.27 ms
        {"0:49.53", 3472},   // between 3471 and 3472
        {"0:49.54", 3473},   // just after 3472
        {"0:49.5", 3470},    // tenths
        {"1:00", 4206},      // 4205 is at 59.998 s
        {"1:26.70", 6077},   // 86.7078 s
        {"120:00", 504620},  // two hours: 504619 is at 7199.997 s
        {"", std::nullopt},
        {"x", std::nullopt},
        {"-1", std::nullopt},
        {"+3", std::nullopt},
        {"1.5", std::nullopt},
        {" 3", std::nullopt},
        {"18446744073709551616", std::nullopt},
        {"1:5", std::nullopt},
        {"1:60", std::nullopt},
        {"1:+5", std::nullopt},
        {":05", std::nullopt},
        {"1:05.", std::nullopt},
        {"1:05.123", std::nullopt},
        {"1:05.-1", std::nullopt},
        {"1:05:00", std::nullopt},
        {"10000000:00", std::nullopt},
    };
    for (const auto& [text, retrace] : cases) EXPECT_EQ(hosts::ParseWhen(text), retrace) << text;
    // Past the last moment says so, and names it; a number too long to read as well.
    std::string error;
    for (const std::string& text :
         std::vector<std::string>{"6055432", "1440:00.01", std::string(1'000'000, '9'),
                                  std::string(1'000'000, '7') + ":00"}) {
        EXPECT_FALSE(hosts::ParseMoment("--to", text, &error));
        EXPECT_NE(error.find("past the last moment a run can name, 1440:00.00 (retrace 6055431)"),
                  std::string::npos)
            << error;
        EXPECT_LT(error.size(), 200U);
    }
    EXPECT_FALSE(hosts::ParseMoment("--to", "1:60", &error));
    EXPECT_EQ(error, "--to wants a retrace number or m:ss.cc, not '1:60'");
    EXPECT_EQ(hosts::WhenText(hosts::kLastMoment), "1440:00.00");
    // Shown as m:ss.cc, a retrace reads back as itself.
    EXPECT_EQ(hosts::WhenText(3472), "0:49.53");
    EXPECT_EQ(hosts::WhenText(6077), "1:26.70");
    EXPECT_EQ(hosts::WhenText(0), "0:00.00");
    for (const std::uint64_t retrace :
         {std::uint64_t{1}, std::uint64_t{2}, std::uint64_t{999}, std::uint64_t{4205},
          std::uint64_t{4206}, std::uint64_t{504620}, hosts::kLastMoment}) {
        EXPECT_EQ(hosts::ParseWhen(hosts::WhenText(retrace)), retrace) << retrace;
    }
}

// Every option that names a moment takes the one range, in retraces and in m:ss.cc alike; past it
// the run is refused before anything is written.
TEST(HostOptions, EveryMomentOptionHasTheOneRange) {
    DataFolder folder;
    const std::string wav = (folder.Path() / "clip.wav").string();
    const std::pair<const char*, bool> values[] = {
        {"6055431", true}, {"1440:00.00", true}, {"6055432", false}, {"1440:00.01", false}};
    for (const char* option : {"--from", "--to", "--start-at"}) {
        for (const auto& [value, taken] : values) {
            std::string error;
            int status = 0;
            const auto options =
                hosts::ParseOptions({option, value, "--sound", wav}, error, &status);
            EXPECT_EQ(options.has_value(), taken) << option << " " << value;
            if (taken) continue;
            EXPECT_EQ(status, hosts::kUsageStatus);
            EXPECT_EQ(error.rfind(std::string(option) + " " + value + " lies past", 0), 0U)
                << error;
        }
    }
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(hosts::RunProgram("zuv-intro", {"--headless", "--data", ZUV_DATA_DIR, "--sound", wav,
                                              "--to", "18446744074"}),
              hosts::kUsageStatus);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("past the last moment"),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(wav));
}

// README's table of options is the program's own.
TEST(HostOptions, ReadmeTableIsTheOptionsTable) {
    std::ifstream in(std::filesystem::path(ZUV_SOURCE_DIR) / "README.md");
    const std::string readme((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    const std::size_t start = readme.find("## Options\n\n");
    ASSERT_NE(start, std::string::npos);
    const std::size_t from = start + 12;
    const std::size_t to = readme.find("\n\n", from);
    EXPECT_EQ(readme.substr(from, to - from + 1), hosts::OptionsMarkdown())
        << "README's table of options should read:\n"
        << hosts::OptionsMarkdown();
}

// The manual page lists the options of the table, each with its value, in the table's order; and
// no text line of it could be taken for a request or runs past mandoc's 80 bytes.
TEST(HostOptions, ManPageIsTheOptionsTable) {
    std::vector<std::string> table;
    std::istringstream markdown(hosts::OptionsMarkdown());
    for (std::string line; std::getline(markdown, line);) {
        if (line.rfind("| `", 0) != 0) continue;
        std::string option = line.substr(3, line.find("` |") - 3);
        for (std::size_t at; (at = option.find("\\|")) != std::string::npos;) option.erase(at, 1);
        table.push_back(option);
    }
    std::vector<std::string> page;
    std::istringstream man(hosts::ManPage());
    bool options = false;
    for (std::string line; std::getline(man, line);) {
        EXPECT_LE(line.size(), 80U) << line;
        EXPECT_TRUE(line.empty() || line[0] != ' ') << line;
        if (line.rfind(".Sh ", 0) == 0) options = line == ".Sh OPTIONS";
        if (!options || line.rfind(".It Fl -", 0) != 0) continue;
        std::string option = "-" + line.substr(7);
        if (const std::size_t ar = option.find(" Ar "); ar != std::string::npos) {
            option.replace(ar, 4, " ");
        }
        page.push_back(option);
    }
    EXPECT_EQ(page, table);
    EXPECT_NE(hosts::ManPage().find(".Dt ZUV-INTRO 6\n"), std::string::npos);
}

// Every line of the trace is one JSON object, whatever text the intro or a driver file carries.
TEST(HostTrace, EventsBecomeJsonLines) {
    struct Case {
        platform::TraceData what;
        const char* line;
    };
    const Case cases[] = {
        {platform::ConsoleEvent{"say \"hi\" \\ \x80\x01"},
         R"({"retrace":7,"event":"console","text":"say \"hi\" \\ \u0080\u0001"})"},
        {platform::DriverCallEvent{2, 72, true, "q\"5", true, 2},
         R"({"retrace":7,"event":"driver","entry":2,"offset":72,"gate":true,"name":"q\"5","carry":true,"ax":2})"},
        {platform::DriverCallEvent{4, 9, false, {}, false, 0},
         R"({"retrace":7,"event":"driver","entry":4,"offset":9,"gate":false,"carry":false,"ax":0})"},
        {platform::DacEntryEvent{15, 63, 64, 0},
         R"({"retrace":7,"event":"dac_bios","index":15,"rgb":[63,64,0]})"},
        {platform::ModeEvent{0x93}, R"({"retrace":7,"event":"mode","mode":147})"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hosts::TraceLine(platform::TraceEvent{7, c.what}), c.line);
    }
}

TEST(HostScreen, DacComponentsWidenToEightBits) {
    for (int v = 0; v < 64; ++v) {
        EXPECT_EQ(hosts::Widen6(static_cast<std::uint8_t>(v)), (v * 255 + 31) / 63);
    }
    EXPECT_EQ(hosts::Widen6(63), 255);
    EXPECT_EQ(hosts::Widen6(32), 130);
}

TEST(HostScreen, TextCellsBecomeNineBySixteenPixelsThroughTheAttributePalette) {
    platform::VgaAdapter adapter;
    adapter.TextCells()[0] = {'A', 0x1F};  // white on blue
    hosts::IndexedImage image;
    hosts::CaptureScreen(adapter, 100, image);
    ASSERT_EQ(image.width, 720);
    ASSERT_EQ(image.height, 400);
    int fg = 0, bg = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 9; ++x) {
            const std::uint8_t p = image.pixels[static_cast<std::size_t>(y * 720 + x)];
            fg += p == 63;
            bg += p == 1;
        }
    }
    EXPECT_GT(fg, 10);
    EXPECT_EQ(fg + bg, 9 * 16);
    EXPECT_EQ(image.rgb[63 * 3], 255);
}

class HeadlessRun : public ::testing::Test {
  protected:
    HeadlessRun() {
        folder.CopyBuiltData();
        out = folder.Path() / "out";
    }
    int Run(std::vector<std::string> args) {
        args.insert(args.begin(), {"--headless", "--data", folder.Path().string(), "--seed", "1"});
        ::testing::internal::CaptureStdout();
        const int status = hosts::RunProgram("zuv-intro", args);
        stdoutText = ::testing::internal::GetCapturedStdout();
        return status;
    }
    std::vector<std::filesystem::path> Frames() const {
        std::vector<std::filesystem::path> frames;
        for (const auto& e : std::filesystem::directory_iterator(out)) {
            if (e.path().extension() == ".png") frames.push_back(e.path());
        }
        std::sort(frames.begin(), frames.end());
        return frames;
    }
    DataFolder folder;
    std::filesystem::path out;
    std::string stdoutText;
};

TEST_F(HeadlessRun, RecordsEveryRetraceAndEndsOnTheClosingScreen) {
    ASSERT_EQ(Run({"--keys", "40:Enter,200:Enter", "--record", (out / "").string(), "--trace",
                   (folder.Path() / "trace.jsonl").string()}),
              0);
    EXPECT_EQ(stdoutText,
              "The first piece of coding from ZUV has now reached its end.\r\n"
              "Hope you all enjoyed it even though its not something extraordinary\r\n"
              "Bye For Now\r\n");
    const auto frames = Frames();
    ASSERT_GT(frames.size(), 300U);
    EXPECT_EQ(frames.front().filename(), "000001.png");
    PngImage first, last;
    ASSERT_TRUE(ReadPng(frames.front().string(), first));
    ASSERT_TRUE(ReadPng(frames.back().string(), last));
    EXPECT_EQ(first.width, 720);
    ASSERT_TRUE(last.indexed);
    ASSERT_EQ(last.width, 720);
    ASSERT_EQ(last.height, 400);
    // Rows 1-3 of text (pixel rows 0-47) carry the lines in bright white; nothing below them.
    std::array<int, 4> white{};
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 720; ++x) {
            const std::uint8_t p = last.pixels[static_cast<std::size_t>(y * 720 + x)];
            const bool isWhite = last.palette[p * 3] == 255 && last.palette[p * 3 + 1] == 255 &&
                                 last.palette[p * 3 + 2] == 255;
            white[static_cast<std::size_t>(y / 16)] += isWhite;
        }
    }
    EXPECT_GT(white[0], 500);
    EXPECT_GT(white[1], 500);
    EXPECT_GT(white[2], 100);
    EXPECT_LE(white[3], 16);  // at most the blinking cursor
    // The recording holds that screen 3 s under DOS's prompt (grey, on the next text row but one:
    // the closing lines end with a line break, the prompt starts on a new line), in silence to
    // the last frame.
    std::size_t grey = 0;
    for (int y = 64; y < 80; ++y) {
        for (int x = 0; x < 720; ++x) {
            const std::uint8_t p = last.pixels[static_cast<std::size_t>(y * 720 + x)];
            grey += last.palette[p * 3] == 170;
        }
    }
    EXPECT_GT(grey, 100U);
    const std::size_t held = static_cast<std::size_t>(
        std::count_if(frames.begin(), frames.end(), [&](const std::filesystem::path& frame) {
            PngImage image;
            return ReadPng(frame.string(), image) && image.width == 720 &&
                   image.pixels == last.pixels;
        }));
    EXPECT_GE(held, hosts::kHeldRetraces / 2);  // the cursor blinks
    const std::uintmax_t wavBytes = std::filesystem::file_size(out / "audio.wav");
    EXPECT_EQ((wavBytes - 44) / 4, platform::RetraceTimeUs(frames.size()) * 48000 / 1'000'000);
    // The trace holds one JSON object per line with its retrace number.
    std::ifstream trace(folder.Path() / "trace.jsonl");
    std::string line;
    int lines = 0;
    while (std::getline(trace, line)) {
        ++lines;
        ASSERT_TRUE(std::regex_match(line, std::regex(R"(\{"retrace":\d+,"event":"[a-z_]+".*\})")))
            << line;
    }
    EXPECT_GT(lines, 100);
    EXPECT_TRUE(std::filesystem::exists(out / "audio.wav"));
}

TEST_F(HeadlessRun, StereoSeparationReachesThePlayer) {
    ASSERT_EQ(Run({"--keys", "100:Enter,200:Enter", "--record", (out / "").string(),
                   "--stereo-separation", "0"}),
              0);
    const auto wav = testing_support::ReadBytes(out / "audio.wav");
    ASSERT_GT(wav.size(), 44U);
    bool sounded = false;
    for (std::size_t at = 44; at + 4 <= wav.size(); at += 4) {
        ASSERT_EQ(wav[at], wav[at + 2]) << "frame " << (at - 44) / 4;  // mono: left is right
        ASSERT_EQ(wav[at + 1], wav[at + 3]) << "frame " << (at - 44) / 4;
        sounded = sounded || wav[at] != 0 || wav[at + 1] != 0;
    }
    EXPECT_TRUE(sounded);
}

TEST_F(HeadlessRun, AMissingDriverStopsWithError2AndTheStartingScreenUntouched) {
    folder.Remove("qom3.zuv");
    ASSERT_EQ(Run({"--keys", "40:Enter", "--record", (out / "").string()}), 2);
    EXPECT_TRUE(std::regex_match(
        stdoutText, std::regex("Runtime error 002 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n")));
    // The run ends before its first retrace; the recording still shows how it ended, held for 3 s:
    // the starting screen in its starting colours, with the error line and DOS's prompt under it.
    const auto frames = Frames();
    ASSERT_EQ(frames.size(), hosts::kHeldRetraces);
    for (const auto& frame : frames) {
        PngImage image;
        ASSERT_TRUE(ReadPng(frame.string(), image));
        for (std::size_t i = 0; i < 64 * 3; ++i) {
            ASSERT_EQ(image.palette[i], hosts::Widen6(platform::VgaAdapter::DefaultTextDac()[i]));
        }
    }
}

TEST_F(HeadlessRun, ScriptedRunsEndAtTheirRetraceLimit) {
    EXPECT_EQ(Run({"--keys", "", "--max-retraces", "300"}), 124);
}

// A run cut off by the limit leaves every retrace it reached and then the screen as it stopped,
// numbered on without a gap.
TEST_F(HeadlessRun, RecordedFramesAreNumberedWithoutGaps) {
    for (const int limit : {1, 3, 5, 40}) {
        SCOPED_TRACE(limit);
        std::filesystem::remove_all(out);
        ASSERT_EQ(Run({"--keys", "", "--max-retraces", std::to_string(limit), "--record",
                       (out / "").string()}),
                  124);
        const auto frames = Frames();
        ASSERT_EQ(frames.size(), static_cast<std::size_t>(limit + 1));
        for (std::size_t i = 0; i < frames.size(); ++i) {
            std::string name = std::to_string(i + 1) + ".png";
            name.insert(0, 10 - name.size(), '0');
            EXPECT_EQ(frames[i].filename(), name);
        }
    }
}

// A recorded frame is named by its retrace and is that retrace's screenshot; retrace 0 (the screen
// the run starts on) is only a screenshot's.
TEST_F(HeadlessRun, RecordedFramesAreTheScreenshotsOfTheirRetraces) {
    const std::filesystem::path shot = folder.Path() / "shot.png";
    ASSERT_EQ(
        Run({"--keys", "", "--max-retraces", "5", "--record", (out / "").string(), "--screenshot",
             "3:" + shot.string(), "--screenshot", "0:" + (folder.Path() / "zero.png").string()}),
        hosts::kRetraceLimitStatus);
    EXPECT_EQ(testing_support::ReadBytes(out / "000003.png"), testing_support::ReadBytes(shot));
    EXPECT_FALSE(std::filesystem::exists(out / "000000.png"));
    EXPECT_TRUE(std::filesystem::exists(folder.Path() / "zero.png"));
}

// Retrace 0 is the screen the run starts on; a screenshot the run never reached is an error.
TEST_F(HeadlessRun, ScreenshotsFromTheFirstScreenToOnesNeverReached) {
    const auto at = [this](int retrace, const std::string& name) {
        return std::to_string(retrace) + ":" + (folder.Path() / name).string();
    };
    ASSERT_EQ(Run({"--keys", "", "--max-retraces", "10", "--screenshot", at(0, "zero.png"),
                   "--screenshot", at(10, "ten.png")}),
              124);
    PngImage zero;
    ASSERT_TRUE(ReadPng((folder.Path() / "zero.png").string(), zero));
    EXPECT_EQ(zero.width, 720);  // the DOS prompt in text mode
    EXPECT_TRUE(std::filesystem::exists(folder.Path() / "ten.png"));

    ::testing::internal::CaptureStderr();
    const int status = Run({"--keys", "40:Enter,200:Enter", "--screenshot", at(100000, "x.png")});
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_NE(said.find("x.png"), std::string::npos) << said;
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "x.png"));
}

// A clip that lies wholly after the run's end records nothing: a failure that says so, as a
// screenshot never taken is; one that begins within the held last screen records it.
TEST_F(HeadlessRun, AClipAfterTheRunsEndIsAFailure) {
    const std::string wav = (folder.Path() / "clip.wav").string();
    const struct {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"--record", (out / "").string(), "--from", "7000"}, 1},
        {{"--sound", wav, "--from", "7000", "--to", "8000"}, 1},
        {{"--record", (folder.Path() / "late.mp4").string(), "--from", "7000"}, 1},
        {{"--record", (out / "").string(), "--from", "563"}, 0},  // the last held screen
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--keys", "40:Enter,200:Enter"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(Run(args), c.status) << c.args[1];
        const std::string said = ::testing::internal::GetCapturedStderr();
        if (c.status == 0) {
            EXPECT_EQ(Frames().size(), 1U);
            continue;
        }
        EXPECT_NE(said.find("nothing recorded: the run ended at retrace 563 (0:08.03), before "
                            "--from's retrace 7000 (1:39.87)"),
                  std::string::npos)
            << said;
    }
}

// Unpaced frames take machine time as on the PC: the tune plays and the sound lasts as long as
// the retraces recorded.
TEST_F(HeadlessRun, UnpacedFramesTakeMachineTimeSoTheMusicPlays) {
    ASSERT_EQ(
        Run({"--unpaced", "--keys", "", "--max-retraces", "300", "--record", (out / "").string()}),
        124);
    const std::vector<std::uint8_t> wav = testing_support::ReadBytes(out / "audio.wav");
    ASSERT_GT(wav.size(), 44U);
    const std::size_t frames = (wav.size() - 44) / 4;
    EXPECT_NEAR(static_cast<double>(frames), 300 * 48000 / 70.086, 48000 * 0.1);
    std::size_t loud = 0;
    for (std::size_t i = 44; i + 1 < wav.size(); i += 2) {
        loud += std::abs(static_cast<std::int16_t>(wav[i] | (wav[i + 1] << 8))) > 1000;
    }
    EXPECT_GT(loud, frames / 10);
}

// --sound records the run's sound alone: the same samples a folder recording's audio.wav holds
// (which goes on in silence under the held last screen).
TEST_F(HeadlessRun, SoundAloneIsTheRecordingsSound) {
    const std::vector<std::string> keys = {"--keys", "40:Enter,200:Enter"};
    auto withFolder = keys;
    withFolder.insert(withFolder.end(), {"--record", (out / "").string()});
    auto alone = keys;
    alone.insert(alone.end(), {"--sound", (folder.Path() / "alone.wav").string()});
    ASSERT_EQ(Run(withFolder), 0);
    ASSERT_EQ(Run(alone), 0);
    const auto recorded = testing_support::ReadBytes(out / "audio.wav");
    const auto sound = testing_support::ReadBytes(folder.Path() / "alone.wav");
    ASSERT_GT(sound.size(), 48000U * 4);
    ASSERT_GT(recorded.size(), sound.size());
    EXPECT_TRUE(std::equal(sound.begin() + 44, sound.end(), recorded.begin() + 44));
}

TEST_F(HeadlessRun, ScreenshotsAndTwoRunsAreIdentical) {
    const auto shot = [this](const std::string& name) {
        return "150:" + (folder.Path() / name).string();
    };
    ASSERT_EQ(Run({"--keys", "100:Enter,300:Enter", "--screenshot", shot("a.png")}), 0);
    ASSERT_EQ(Run({"--keys", "100:Enter,300:Enter", "--screenshot", shot("b.png")}), 0);
    const auto a = testing_support::ReadBytes(folder.Path() / "a.png");
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, testing_support::ReadBytes(folder.Path() / "b.png"));
}

// Where the run ends, DOS's last lines land on the screen as the program left it: in mode 13h "^C"
// and the prompt in the BIOS's white 8x8 glyphs on black cells over the picture (whose colours the
// scene has faded to black: nothing shows, as on the PC), in text mode the prompt under the
// goodbye.
TEST_F(HeadlessRun, DosWritesItsLastLinesOnTheScreenInEitherMode) {
    struct LastScreen : hosts::HeadlessFrontend {
        void ShowScreen(const platform::VgaAdapter& shownVga, std::uint64_t /*number*/) override {
            shown = shownVga.VideoMemory();
        }
        void Ended(platform::Machine& machine, hosts::RunEnd /*end*/) override {
            vga = machine.vga;
        }
        std::array<std::uint8_t, platform::kVideoBytes> shown{};
        platform::VgaAdapter vga;
    };
    struct Case {
        const char* what;
        const char* keys;
        int status;
    };
    const std::vector<Case> cases = {
        {"Ctrl-Break in scene one", "1000:CtrlBreak", 255},
        {"Ctrl-Break in scene two", "500:Enter,1000:CtrlBreak", 255},
        {"the end, in text mode", "40:Enter,200:Enter", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        const auto options = hosts::ParseOptions(
            {"--headless", "--seed", "1", "--keys", c.keys, "--max-retraces", "20000"}, error);
        ASSERT_TRUE(options) << error;
        hosts::Session session(*options, folder.Path().string(), false);
        session.EchoConsoleTo(nullptr);
        LastScreen frontend;
        ASSERT_EQ(session.Run(frontend), c.status);
        const platform::VgaAdapter& vga = frontend.vga;
        if (!vga.Graphics()) {
            // The goodbye's three lines end with a line break; DOS's prompt comes a line lower.
            std::string row4;
            for (int column = 0; column < 8; ++column) {
                row4 += static_cast<char>(
                    vga.TextCells()[4 * platform::kTextColumns + column].character);
            }
            EXPECT_EQ(row4, "C:\\ZUV> ");
            EXPECT_EQ(vga.AttributeAtCursor(), 0x07);
            continue;
        }
        // "^C" and a line break from the program's stop, a line break and the prompt from DOS.
        const auto& video = vga.VideoMemory();
        const auto drawn = [&](int row, std::string_view text) {
            for (std::size_t i = 0; i < text.size(); ++i) {
                const auto& glyph = platform::Font8x8()[static_cast<std::uint8_t>(text[i])];
                for (int y = 0; y < 8; ++y) {
                    for (int x = 0; x < 8; ++x) {
                        const int at =
                            (row * 8 + y) * platform::kScreenWidth + static_cast<int>(i) * 8 + x;
                        const bool on = (glyph[static_cast<std::size_t>(y)] >> (7 - x)) & 1;
                        if (video[static_cast<std::size_t>(at)] != (on ? 15 : 0)) return false;
                    }
                }
            }
            return true;
        };
        EXPECT_TRUE(drawn(0, "^C"));
        EXPECT_TRUE(drawn(2, "C:\\ZUV>"));
        EXPECT_EQ(vga.CursorRow(), 2);
        EXPECT_EQ(vga.CursorColumn(), 7);
        // The rest is the picture as the last retrace showed it.
        for (std::size_t at = 0; at < platform::kVideoBytes; ++at) {
            const std::size_t row = at / platform::kScreenWidth / 8;
            const std::size_t column = at % platform::kScreenWidth / 8;
            if ((row == 0 && column < 2) || (row == 2 && column < 7)) continue;
            ASSERT_EQ(video[at], frontend.shown[at]) << at;
        }
        for (const std::uint8_t component : vga.Dac()) ASSERT_EQ(component, 0);
    }
}

// The one way into a run: options, --help and --version, the data folder, then the host's live
// runner or its headless frontend.
TEST_F(HeadlessRun, OneWayIntoARunForEveryHost) {
    struct Counting : hosts::HeadlessFrontend {
        void Started(hosts::Session& session, platform::Machine& machine) override {
            ++started;
            HeadlessFrontend::Started(session, machine);
        }
        int started = 0;
    };
    struct Case {
        const char* what;
        std::vector<std::string> args;
        bool dataExists;  // the host's own data folder
        int live;         // the live runner's status; -1: it cannot run (nullopt); -2: none
        int status;
        int liveRuns;
        int headlessRuns;
        const char* said;  // on stdout or stderr
    };
    const std::vector<Case> cases = {
        {"a bad option", {"--bogus"}, true, 7, hosts::kUsageStatus, 0, 0, "--bogus"},
        {"--help", {"--help"}, false, 7, 0, 0, 0, "usage: zuv-intro"},
        {"--version", {"--version"}, false, 7, 0, 0, 0, hosts::kVersion},
        {"no data folder", {}, false, 7, hosts::kNoDataStatus, 0, 0, "does not exist"},
        {"--data of none",
         {"--data", "/nonexistent"},
         true,
         7,
         hosts::kNoDataStatus,
         0,
         0,
         "/nonexistent does not exist"},
        {"live", {}, true, 7, 7, 1, 0, ""},
        {"live cannot run", {}, true, -1, hosts::kRetraceLimitStatus, 1, 1, ""},
        {"no live runner", {}, true, -2, hosts::kRetraceLimitStatus, 0, 1, "no window"},
        {"--headless", {"--headless"}, true, 7, hosts::kRetraceLimitStatus, 0, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Counting headless;
        int liveRuns = 0;
        hosts::ProgramHost host;
        host.dataFolder = c.dataExists ? folder.Path().string() : "/nonexistent";
        if (c.live != -2) {
            host.live = [&](const hosts::Options&, const std::string& dataFolder) {
                ++liveRuns;
                EXPECT_EQ(dataFolder, folder.Path().string());
                return c.live == -1 ? std::optional<int>() : std::optional<int>(c.live);
            };
        }
        host.headless = &headless;
        std::vector<std::string> args = {"--seed", "1", "--keys", "", "--max-retraces", "1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(hosts::RunProgram(args, host), c.status);
        const std::string said =
            ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_EQ(liveRuns, c.liveRuns);
        EXPECT_EQ(headless.started, c.headlessRuns);
    }
}

}  // namespace
