// Video recording: the pictures made from the screen, files of every length read back with
// ffprobe, the writer's failures in the encoder's own words, and runs that end in every way.
#include "capture/private/video.h"

#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "capture/private/video_file.h"
#include "frontends/headless/headless.h"
#include "frontends/program.h"
#include "platform/clock.h"
#include "session/run.h"
#include "session/session.h"
#include "support/png_read.h"
#include "support/test_host.h"

extern char** environ;

namespace {

using testing_support::DataFolder;
using testing_support::ReadText;
using Clock = std::chrono::steady_clock;

constexpr int kW = hosts::kVideoWidth;
constexpr int kH = hosts::kVideoHeight;

// A picture's three planes, tightly packed.
struct Picture {
    std::vector<std::uint8_t> y = std::vector<std::uint8_t>(std::size_t{kW} * kH);
    std::vector<std::uint8_t> cb = std::vector<std::uint8_t>(std::size_t{kW} * kH / 4);
    std::vector<std::uint8_t> cr = std::vector<std::uint8_t>(std::size_t{kW} * kH / 4);
    hosts::VideoPlanes Planes() { return {{y.data(), cb.data(), cr.data()}, {kW, kW / 2, kW / 2}}; }
    std::uint8_t Y(int x, int y0) const { return y[static_cast<std::size_t>(y0) * kW + x]; }
    std::uint8_t Cb(int x, int y0) const { return cb[static_cast<std::size_t>(y0) * kW / 2 + x]; }
    std::uint8_t Cr(int x, int y0) const { return cr[static_cast<std::size_t>(y0) * kW / 2 + x]; }
};

hosts::IndexedImage Image(int width, int height) {
    hosts::IndexedImage image;
    image.width = width;
    image.height = height;
    image.pixels.assign(static_cast<std::size_t>(width) * height, 0);
    return image;
}

void SetColour(hosts::IndexedImage& image, int index, std::uint8_t r, std::uint8_t g,
               std::uint8_t b) {
    image.rgb[static_cast<std::size_t>(index) * 3] = r;
    image.rgb[static_cast<std::size_t>(index) * 3 + 1] = g;
    image.rgb[static_cast<std::size_t>(index) * 3 + 2] = b;
}

// Colours whose Rec. 709 limited-range values are known: a swapped channel or a wrong matrix
// shows in every one of them.
struct Known {
    int index;
    std::uint8_t r, g, b;
    int y, cb, cr;
};
constexpr Known kKnown[] = {
    {0, 0, 0, 0, 16, 128, 128},  {1, 255, 255, 255, 235, 128, 128}, {2, 255, 0, 0, 63, 102, 240},
    {3, 0, 255, 0, 173, 42, 26}, {4, 0, 0, 255, 32, 240, 118},
};

TEST(VideoPicture, Mode13hBecomesBlocksOfFiveBySixInRec709) {
    hosts::IndexedImage image = Image(320, 200);
    for (const Known& k : kKnown) SetColour(image, k.index, k.r, k.g, k.b);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            image.pixels[static_cast<std::size_t>(y) * 320 + x] =
                static_cast<std::uint8_t>((x + 2 * y) % 5);
        }
    }
    Picture picture;
    hosts::VideoPictureMaker maker;
    maker.Make(image, picture.Planes());
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const Known& k = kKnown[(x / 5 + 2 * (y / 6)) % 5];
            ASSERT_EQ(picture.Y(x, y), k.y) << x << "," << y;
        }
    }
    // A chroma sample covers 2x2 pixels: inside a block it is the block's colour; where two
    // blocks meet (every fifth sample across: pixels 4 and 5 of ten) it is their mean.
    for (int y = 0; y < kH / 2; ++y) {
        for (int x = 0; x < kW / 2; ++x) {
            const int left = 2 * x / 5;
            const int right = (2 * x + 1) / 5;
            const Known& a = kKnown[(left + 2 * (y / 3)) % 5];
            const Known& b = kKnown[(right + 2 * (y / 3)) % 5];
            ASSERT_EQ(picture.Cb(x, y), (a.cb + b.cb + 1) / 2) << x << "," << y;
            ASSERT_EQ(picture.Cr(x, y), (a.cr + b.cr + 1) / 2) << x << "," << y;
        }
    }
}

TEST(VideoPicture, TextModeIsThreeLinesASharpFitAcross) {
    // A one-pixel stroke at the left of every 9-pixel cell, on rows that alternate with blank
    // ones: 720 columns become 1600, a cell 20 output columns, the stroke 2.2.
    hosts::IndexedImage image = Image(720, 400);
    SetColour(image, 1, 255, 255, 255);
    for (int y = 0; y < 400; y += 2) {
        for (int x = 0; x < 720; x += 9) image.pixels[static_cast<std::size_t>(y) * 720 + x] = 1;
    }
    Picture picture;
    hosts::VideoPictureMaker maker;
    maker.Make(image, picture.Planes());
    int blended = 0;
    for (int x = 0; x < kW; ++x) {
        const int y = picture.Y(x, 0);
        if (y != 16 && y != 235) {
            // A blend only where the stroke ends inside the cell; its other edge lies on the
            // edge between two output columns.
            EXPECT_EQ(x % 20, 2) << x;
            ++blended;
        } else {
            EXPECT_EQ(y, x % 20 < 2 ? 235 : 16) << x;
        }
        for (int line = 0; line < kH; ++line) {
            ASSERT_EQ(picture.Y(x, line), line / 3 % 2 == 0 ? y : 16) << x << "," << line;
        }
    }
    EXPECT_EQ(blended, 80);
    EXPECT_EQ(picture.Cb(300, 200), 128);
}

TEST(VideoPicture, WhatChangedIsDrawnOverTheLastPictureAsAFreshOneWouldBe) {
    hosts::IndexedImage image = Image(320, 200);
    for (const Known& k : kKnown) SetColour(image, k.index, k.r, k.g, k.b);
    hosts::VideoPictureMaker maker;
    Picture kept;
    maker.Make(image, kept.Planes(), true);
    const std::function<void(hosts::IndexedImage&)> changes[] = {
        [](hosts::IndexedImage& i) { i.pixels[320 * 77 + 5] = 2; },     // one pixel
        [](hosts::IndexedImage& i) { i.pixels[320 * 199 + 319] = 3; },  // the last one
        [](hosts::IndexedImage&) {},                                    // nothing
        [](hosts::IndexedImage& i) { SetColour(i, 0, 9, 9, 9); },       // a colour
        [](hosts::IndexedImage& i) {
            i.pixels.assign(720 * 400, 1), i.width = 720, i.height = 400;
        },
        [](hosts::IndexedImage& i) { i.pixels[720 * 399 + 10] = 4; },  // text
        [](hosts::IndexedImage& i) {
            i.pixels.assign(320 * 200, 2), i.width = 320, i.height = 200;
        },
    };
    for (std::size_t n = 0; n < std::size(changes); ++n) {
        changes[n](image);
        maker.Make(image, kept.Planes(), true);
        Picture fresh;
        hosts::VideoPictureMaker other;
        other.Make(image, fresh.Planes());
        EXPECT_TRUE(kept.y == fresh.y && kept.cb == fresh.cb && kept.cr == fresh.cr)
            << "change " << n;
    }
}

// ---------------------------------------------------------------------------------------------

struct Stream {
    std::string codec;
    double duration = -1;  // seconds; -1 when ffprobe gives none
    double start = 0;      // seconds: where it starts (before 0: an encoder's priming, cut)
    double End() const { return start + duration; }
    long frames = -1;  // pictures or sound packets it read
    int width = 0;
    int height = 0;
    std::string rate;
    std::string aspect;  // as shown
};

// ffprobe's account of a file: codec type -> the stream; empty when it cannot read the file.
std::map<std::string, Stream> Probe(const std::filesystem::path& file) {
    const std::string ffprobe = testing_support::FindOnPath("ffprobe");
    if (ffprobe.empty()) return {};
    std::istringstream lines(testing_support::CommandOutput(
        ffprobe +
        " -v error -count_frames -show_entries "
        "stream=codec_type,codec_name,start_time,duration,nb_read_frames,width,height,"
        "avg_frame_rate,display_aspect_ratio:"
        "stream_tags=DURATION "
        "-of default=nw=1 '" +
        file.string() + "' 2>/dev/null"));
    std::map<std::string, Stream> streams;
    Stream current;
    std::string type;
    const auto flush = [&] {
        if (!type.empty()) streams[type] = current;
        current = Stream{};
        type.clear();
    };
    for (std::string line; std::getline(lines, line);) {
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        const auto number = [&value] { return value == "N/A" ? -1.0 : std::stod(value); };
        if (key == "codec_name") {
            flush();
            current.codec = value;
        } else if (key == "codec_type") {
            type = value;
        } else if (key == "duration") {
            current.duration = number();
        } else if (key == "start_time") {
            current.start = value == "N/A" ? 0 : std::stod(value);
        } else if (key == "TAG:DURATION") {  // where the container keeps it (WebM)
            int hours = 0, minutes = 0;
            double seconds = 0;
            if (std::sscanf(value.c_str(), "%d:%d:%lf", &hours, &minutes, &seconds) == 3) {
                current.duration = hours * 3600.0 + minutes * 60.0 + seconds;
            }
        } else if (key == "nb_read_frames") {
            current.frames = static_cast<long>(number());
        } else if (key == "width") {
            current.width = static_cast<int>(number());
        } else if (key == "height") {
            current.height = static_cast<int>(number());
        } else if (key == "avg_frame_rate") {
            current.rate = value;
        } else if (key == "display_aspect_ratio") {
            current.aspect = value;
        }
    }
    flush();
    return streams;
}

bool HaveFfprobe() {
    return !testing_support::FindOnPath("ffprobe").empty();
}

// Runs `body`, failing the test (and ending the test program) when it has not returned within
// `limit`: a recorder that hangs must not hang the suite.
void Bounded(std::chrono::seconds limit, const std::function<void()>& body) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    std::thread([body, done] {
        body();
        done->set_value();
    }).detach();
    if (finished.wait_for(limit) != std::future_status::ready) {
        std::fprintf(stderr, "still running after %lld s: a hang\n",
                     static_cast<long long>(limit.count()));
        std::abort();
    }
}

// A screen that changes from frame to frame, in mode 13h: a moving line and a band of noise,
// so that each frame costs the file some kilobytes.
hosts::IndexedImage Moving(std::uint64_t frame) {
    hosts::IndexedImage image = Image(320, 200);
    for (const Known& k : kKnown) SetColour(image, k.index, k.r, k.g, k.b);
    std::uint32_t noise = static_cast<std::uint32_t>(frame) * 2654435761U + 1;
    for (int y = 0; y < 200; ++y) {
        image.pixels[static_cast<std::size_t>(y) * 320 + (frame * 3 + y) % 320] = 1;
        for (int x = 0; y < 40 && x < 320; ++x) {
            noise = noise * 1664525U + 1013904223U;
            image.pixels[static_cast<std::size_t>(y) * 320 + x] =
                static_cast<std::uint8_t>(noise >> 29) % 5;
        }
    }
    return image;
}

// 4096 stereo frames of a tone of about 2.3 kHz.
const std::vector<std::int16_t>& Tone() {
    static const std::vector<std::int16_t> tone = [] {
        std::vector<std::int16_t> samples(2 * 4096);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            samples[i] =
                static_cast<std::int16_t>(8000 * std::sin(static_cast<double>(i / 2) * 0.3));
        }
        return samples;
    }();
    return tone;
}

// Gives the tone up to `until` frames in pieces of at most 4096.
void GiveSound(hosts::VideoRecorder& recorder, std::uint64_t& given, std::uint64_t until) {
    while (given < until) {
        const std::uint64_t n = std::min<std::uint64_t>(until - given, 4096);
        recorder.AddSound(Tone().data(), n);
        given += n;
    }
}

// Feeds `frames` pictures, each after the sound up to its time, as a headless run does.
void Feed(hosts::VideoRecorder& recorder, std::uint64_t frames) {
    std::uint64_t given = 0;
    for (std::uint64_t f = 0; f < frames; ++f) {
        GiveSound(recorder, given, platform::RetraceTimeUs(f) * 48 / 1000);
        recorder.AddPicture(Moving(f));
    }
}

// The writer thread fed from the caller's thread (the sound from another one, as a window's
// audio callback gives it): files of every length hold what they were given.
TEST(VideoRecorderThread, EveryLengthGivesAFileOfThatLength) {
    if (!HaveFfprobe()) GTEST_SKIP() << "ffprobe is not installed (scripts/setup.sh)";
    const struct {
        const char* name;
        std::uint64_t frames;
        std::uint64_t soundFrames;  // from another thread
    } cases[] = {
        {"empty.mp4", 0, 0},     {"one.mp4", 1, 0},       {"two.mp4", 2, 0},
        {"five.mp4", 5, 0},      {"fifty.mp4", 50, 0},    {"sound.mp4", 0, 48000},
        {"both.mp4", 70, 48000}, {"five.webm", 5, 0},     {"sound.webm", 0, 24000},
        {"five.mkv", 5, 0},      {"sound.mkv", 0, 24000},
    };
    DataFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path file = folder.Path() / c.name;
        bool finished = false;
        std::string error;
        Bounded(std::chrono::seconds(60), [&] {
            hosts::VideoRecorder recorder;
            ASSERT_TRUE(recorder.Start(file.string(), *hosts::RecordKindOf(c.name), error))
                << error;
            if (c.soundFrames > 0) {
                // Pictures here, the sound from a thread of its own as a window's audio
                // callback gives it.
                std::thread sound([&] {
                    std::uint64_t given = 0;
                    GiveSound(recorder, given, c.soundFrames);
                });
                for (std::uint64_t f = 0; f < c.frames; ++f) recorder.AddPicture(Moving(f));
                sound.join();
            } else {
                Feed(recorder, c.frames);
            }
            EXPECT_EQ(recorder.Pictures(), c.frames);
            finished = recorder.Finish(error);
        });
        ASSERT_TRUE(finished) << error;
        const bool webm = std::string(c.name).ends_with(".webm");
        const bool mkv = std::string(c.name).ends_with(".mkv");
        const auto streams = Probe(file);
        ASSERT_EQ(streams.size(), 2U) << "ffprobe cannot read it";
        const Stream& video = streams.at("video");
        const Stream& audio = streams.at("audio");
        EXPECT_EQ(video.codec, webm ? "vp9" : mkv ? "ffv1" : "h264");
        EXPECT_EQ(audio.codec, webm ? "opus" : mkv ? "flac" : "aac");
        EXPECT_EQ(video.width, mkv ? hosts::kArchiveWidth : kW);
        EXPECT_EQ(video.height, mkv ? hosts::kArchiveHeight : kH);
        EXPECT_EQ(video.aspect, "4:3");
        // Without a picture given, black for as long as the sound (a file holds no empty
        // stream); the sound cut or padded to the picture's length.
        std::uint64_t pictures = std::max<std::uint64_t>(c.frames, 1);
        while (c.frames == 0 && platform::RetraceTimeUs(pictures) * 48 / 1000 < c.soundFrames) {
            ++pictures;
        }
        EXPECT_EQ(video.frames, static_cast<long>(pictures));
        const double seconds = static_cast<double>(pictures) * 1000 / 70086;
        // WebM counts in whole milliseconds, from the start of Opus's 6.5 ms of priming, and to
        // the end of its last 20 ms packet (the player drops the padding it is told of); so
        // does Matroska, without a priming (FLAC has none).
        EXPECT_NEAR(video.start, 0, webm ? 0.01 : 0.0);  // WebM: after the Opus priming
        EXPECT_NEAR(video.duration, seconds, webm ? 0.01 : mkv ? 0.001 : 0.0001);
        EXPECT_NEAR(audio.End(), seconds, webm ? 0.03 : mkv ? 0.001 : 0.01);
    }
}

// ---------------------------------------------------------------------------------------------

// A folder this process cannot write to: as root, permissions do not stop it, but sysfs does.
std::filesystem::path UnwritableFolder(const DataFolder& folder) {
    if (::geteuid() == 0) return "/sys";
    const std::filesystem::path locked = folder.Path() / "locked";
    std::filesystem::create_directories(locked);
    std::filesystem::permissions(
        locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    return locked;
}

TEST(VideoFailure, TargetsAndSettingsThatCannotBeUsedSayWhy) {
    DataFolder folder;
    std::filesystem::create_symlink("/dev/full", folder.Path() / "full.mp4");
    std::filesystem::create_symlink("/dev/full", folder.Path() / "full.webm");
    std::filesystem::create_directories(folder.Path() / "folder.mp4");
    const std::string fifo = (folder.Path() / "pipe.mp4").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    hosts::VideoFormat badPreset = hosts::VideoFormatFor(hosts::RecordKind::Mp4);
    badPreset.videoSettings = {{"preset", "nonsense"}};
    hosts::VideoFormat oddSetting = hosts::VideoFormatFor(hosts::RecordKind::Mp4);
    oddSetting.videoSettings.push_back({"no-such-setting", "1"});
    hosts::VideoFormat noEncoder = hosts::VideoFormatFor(hosts::RecordKind::Webm);
    noEncoder.audioEncoder = "no-such-encoder";
    const struct {
        std::string path;
        hosts::VideoFormat format;
        std::string cause;  // in the message
    } cases[] = {
        {(folder.Path() / "missing" / "a.mp4").string(),
         hosts::VideoFormatFor(hosts::RecordKind::Mp4), "No such file or directory"},
        {(UnwritableFolder(folder) / "a.mp4").string(),
         hosts::VideoFormatFor(hosts::RecordKind::Mp4), "Permission denied"},
        {(folder.Path() / "folder.mp4").string(), hosts::VideoFormatFor(hosts::RecordKind::Mp4),
         "Is a directory"},
        {fifo, hosts::VideoFormatFor(hosts::RecordKind::Mp4), "not a file"},
        {(folder.Path() / "full.mp4").string(), hosts::VideoFormatFor(hosts::RecordKind::Mp4),
         "No space left on device"},  // at the header
        {(folder.Path() / "full.webm").string(), hosts::VideoFormatFor(hosts::RecordKind::Webm),
         "No space left on device"},  // at the first cluster
        {(folder.Path() / "ok.mp4").string(), badPreset, "libx264"},
        {(folder.Path() / "ok.mp4").string(), oddSetting, "no-such-setting"},
        {(folder.Path() / "ok.webm").string(), noEncoder, "no no-such-encoder encoder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " " + c.cause);
        std::string error;
        bool started = false;
        bool finished = true;
        Bounded(std::chrono::seconds(60), [&] {
            hosts::VideoRecorder recorder;
            started = recorder.Start(c.path, c.format, error);
            if (!started) return;
            Feed(recorder, 5);
            finished = recorder.Finish(error);
        });
        EXPECT_FALSE(started && finished);
        EXPECT_NE(error.find(c.cause), std::string::npos) << error;
        EXPECT_NE(error.find(c.path), std::string::npos) << error;
    }
}

// Files may grow only so far while `body` runs; a write past that fails with EFBIG, as one on a
// disk that has filled up fails with ENOSPC.
void WithFileSizeLimit(rlim_t bytes, const std::function<void()>& body) {
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit limit = before;
    limit.rlim_cur = bytes;
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &previous);  // EFBIG instead of the signal's end
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    body();
    ::setrlimit(RLIMIT_FSIZE, &before);
    ::sigaction(SIGXFSZ, &previous, nullptr);
}

TEST(VideoFailure, AWriteThatFailsMidRunIsSaidOnceAndNothingIsTakenAfterIt) {
    DataFolder folder;
    const std::string path = (folder.Path() / "big.mp4").string();
    std::optional<std::string> early;
    std::string error;
    bool finished = true;
    WithFileSizeLimit(200'000, [&] {
        Bounded(std::chrono::seconds(60), [&] {
            hosts::VideoRecorder recorder;
            ASSERT_TRUE(recorder.Start(path, hosts::RecordKind::Mp4, error)) << error;
            std::uint64_t given = 0;
            for (std::uint64_t f = 0; f < 2000 && !recorder.Failed(); ++f) {
                GiveSound(recorder, given, platform::RetraceTimeUs(f) * 48 / 1000);
                recorder.AddPicture(Moving(f));
            }
            early = recorder.TakeFailure();
            EXPECT_FALSE(recorder.TakeFailure());  // said once
            EXPECT_FALSE(recorder.Recording());
            const std::uint64_t frames = recorder.Pictures();
            const std::uint64_t sound = recorder.SoundFrames();
            Feed(recorder, 10);
            EXPECT_EQ(recorder.Pictures(), frames);
            EXPECT_EQ(recorder.SoundFrames(), sound);
            finished = recorder.Finish(error);
        });
    });
    ASSERT_TRUE(early) << "the failure was noticed only at the end";
    EXPECT_NE(early->find("recording " + path + " failed: writing the file: File too large"),
              std::string::npos)
        << *early;
    EXPECT_FALSE(finished);
    EXPECT_EQ(error, "");  // not said twice
}

// ---------------------------------------------------------------------------------------------

class RecordedRun : public ::testing::Test {
  protected:
    RecordedRun() { folder.CopyBuiltData(); }
    int Run(std::vector<std::string> args) {
        args.insert(args.begin(), {"--headless", "--data", folder.Path().string(), "--seed", "1"});
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        int status = -1;
        Bounded(std::chrono::seconds(120), [&] { status = hosts::RunProgram("zuv-intro", args); });
        stdoutText = ::testing::internal::GetCapturedStdout();
        stderrText = ::testing::internal::GetCapturedStderr();
        return status;
    }
    DataFolder folder;
    std::string stdoutText;
    std::string stderrText;
};

TEST_F(RecordedRun, Mp4HoldsH264AtTheRetraceRateAndAacForTheWholeRun) {
    if (!HaveFfprobe()) GTEST_SKIP() << "ffprobe is not installed (scripts/setup.sh)";
    // Runs that end at a retrace limit (these hung once, the encoder and the writer each waiting
    // for the other), then the screen as the run left it: a frame more.
    for (const int retraces : {2, 50, 350}) {
        SCOPED_TRACE(retraces);
        const std::filesystem::path video = folder.Path() / "run.mp4";
        ASSERT_EQ(Run({"--keys", "", "--max-retraces", std::to_string(retraces), "--record",
                       video.string()}),
                  124)
            << stderrText;
        const auto streams = Probe(video);
        ASSERT_EQ(streams.size(), 2U);
        const Stream& v = streams.at("video");
        EXPECT_EQ(v.codec, "h264");
        EXPECT_EQ(v.rate, "35043/500");  // 70.086 frames a second
        EXPECT_EQ(v.frames, retraces + 1);
        const double seconds = (retraces + 1) / 70.086;
        EXPECT_NEAR(v.duration, seconds, 0.002);
        EXPECT_NEAR(streams.at("audio").End(), seconds, 0.01);
    }
}

// The kind of file is the target's extension in any case, as the options read it.
TEST_F(RecordedRun, TheExtensionInAnyCaseChoosesTheFile) {
    if (!HaveFfprobe()) GTEST_SKIP() << "ffprobe is not installed (scripts/setup.sh)";
    const std::pair<const char*, const char*> cases[] = {{"run.WEBM", "vp9"},
                                                         {"run.WebM", "vp9"},
                                                         {"run.MP4", "h264"},
                                                         {"run.webm", "vp9"},
                                                         {"run.MKV", "ffv1"}};
    for (const auto& [name, codec] : cases) {
        SCOPED_TRACE(name);
        const std::filesystem::path video = folder.Path() / name;
        ASSERT_EQ(Run({"--keys", "", "--max-retraces", "3", "--record", video.string()}), 124)
            << stderrText;
        const auto streams = Probe(video);
        ASSERT_EQ(streams.size(), 2U);
        EXPECT_EQ(streams.at("video").codec, codec);
    }
}

// --from and --to cut what is recorded: the screens of those retraces and the sound under them
// (from the time of the retrace before the first), exactly as a whole run records them; the
// screenshots are taken all the same.
TEST_F(RecordedRun, AClipHoldsItsRetracesAndTheSoundUnderThem) {
    const std::filesystem::path whole = folder.Path() / "whole.wav";
    const std::filesystem::path first = folder.Path() / "first.png";
    const std::filesystem::path last = folder.Path() / "last.png";
    ASSERT_EQ(Run({"--seed", "1996", "--keys", "auto", "--sound", whole.string(), "--screenshot",
                   "3472:" + first.string(), "--screenshot", "6077:" + last.string()}),
              0)
        << stderrText;
    const std::vector<std::uint8_t> wholeSound = testing_support::ReadBytes(whole);
    // Scene two, by retrace and by machine time (0:49.53 is retrace 3472's, 1:26.70 6077's).
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"3472", "6077"},
                                   std::pair<std::string, std::string>{"0:49.53", "1:26.70"}}) {
        SCOPED_TRACE(from + " " + to);
        const std::filesystem::path clip = folder.Path() / "clip";
        std::filesystem::remove_all(clip);
        const std::filesystem::path shot = folder.Path() / "shot.png";
        ASSERT_EQ(Run({"--seed", "1996", "--keys", "auto", "--from", from, "--to", to, "--record",
                       clip.string() + "/", "--screenshot", "100:" + shot.string()}),
                  0)
            << stderrText;
        EXPECT_TRUE(std::filesystem::exists(shot));
        std::size_t pngs = 0;
        for (const auto& entry : std::filesystem::directory_iterator(clip)) {
            pngs += entry.path().extension() == ".png";
        }
        EXPECT_EQ(pngs, 6077U - 3472 + 1);
        EXPECT_EQ(testing_support::ReadBytes(clip / "003472.png"),
                  testing_support::ReadBytes(first));
        EXPECT_EQ(testing_support::ReadBytes(clip / "006077.png"),
                  testing_support::ReadBytes(last));
        EXPECT_FALSE(std::filesystem::exists(clip / "003471.png"));
        EXPECT_FALSE(std::filesystem::exists(clip / "006078.png"));
        const std::vector<std::uint8_t> sound = testing_support::ReadBytes(clip / "audio.wav");
        const std::uint64_t begin = platform::AudioFrameAt(platform::RetraceTimeUs(3471));
        const std::uint64_t end = platform::AudioFrameAt(platform::RetraceTimeUs(6077));
        ASSERT_EQ(sound.size(), 44 + (end - begin) * 4);
        ASSERT_GE(wholeSound.size(), 44 + end * 4);
        EXPECT_TRUE(std::equal(sound.begin() + 44, sound.end(),
                               wholeSound.begin() + 44 + static_cast<std::ptrdiff_t>(begin * 4)));
    }
    // A video of the clip: its pictures and the sound as long.
    if (!HaveFfprobe()) GTEST_SKIP() << "ffprobe is not installed (scripts/setup.sh)";
    const std::filesystem::path video = folder.Path() / "clip.mp4";
    ASSERT_EQ(Run({"--seed", "1996", "--keys", "auto", "--from", "6000", "--to", "6139", "--record",
                   video.string()}),
              0)
        << stderrText;
    const auto streams = Probe(video);
    ASSERT_EQ(streams.size(), 2U);
    EXPECT_EQ(streams.at("video").frames, 140);
    EXPECT_NEAR(streams.at("audio").End(), 140 / 70.086, 0.01);
}

// The same run makes the same video file, byte for byte, whatever its kind: the recording of a
// seeded run can be checked by its hash (a WebM's segment id is not drawn at random).
TEST_F(RecordedRun, TheSameRunMakesTheSameVideoFile) {
    for (const char* name : {"run.mp4", "run.webm", "run.mkv"}) {
        SCOPED_TRACE(name);
        std::vector<std::uint8_t> made[2];
        for (std::vector<std::uint8_t>& bytes : made) {
            const std::filesystem::path video = folder.Path() / name;
            ASSERT_EQ(Run({"--seed", "7", "--keys", "auto", "--from", "600", "--to", "660",
                           "--record", video.string()}),
                      0)
                << stderrText;
            bytes = testing_support::ReadBytes(video);
        }
        ASSERT_FALSE(made[0].empty());
        EXPECT_TRUE(made[0] == made[1]);
    }
}

// What ffmpeg decodes of a file's pictures as 8-bit RGB, `width` x `height` each, one at a time
// (a whole clip at 2880x400 would be hundreds of megabytes); false at the end.
class DecodedPictures {
  public:
    DecodedPictures(const std::filesystem::path& file, int width, int height)
        : bytes_(static_cast<std::size_t>(width) * height * 3) {
        const std::string command = testing_support::FindOnPath("ffmpeg") + " -v error -i '" +
                                    file.string() +
                                    "' -map 0:v -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -";
        pipe_ = ::popen(command.c_str(), "r");
    }
    ~DecodedPictures() {
        if (pipe_ != nullptr) ::pclose(pipe_);
    }
    DecodedPictures(const DecodedPictures&) = delete;
    DecodedPictures& operator=(const DecodedPictures&) = delete;
    bool Next(std::vector<std::uint8_t>& rgb) {
        rgb.resize(bytes_);
        return pipe_ != nullptr && std::fread(rgb.data(), 1, bytes_, pipe_) == bytes_;
    }

  private:
    std::size_t bytes_;
    std::FILE* pipe_ = nullptr;
};

// The archival master is lossless: ffmpeg decodes each of its pictures to the PNG of the same
// retrace in RGB, pixel for pixel in whole blocks (mode 13h's in 9x2, text mode's in 4x1), and
// its sound to the WAV's samples; and the same run makes the same file. The clip holds both kinds
// of screen: the end of scene two, then the closing text.
TEST_F(RecordedRun, MkvIsThePngsAndTheWavOfTheSameRunExactly) {
    for (const char* tool : {"ffprobe", "ffmpeg"}) {
        if (testing_support::FindOnPath(tool).empty()) {
            GTEST_SKIP() << tool << " is not installed (scripts/setup.sh)";
        }
    }
    const std::filesystem::path video = folder.Path() / "clip.mkv";
    const std::filesystem::path pngs = folder.Path() / "clip";
    constexpr int kFrom = 6100;
    constexpr int kTo = 6160;
    const std::filesystem::path again = folder.Path() / "again.mkv";
    for (const std::string& target : {video.string(), pngs.string() + "/", again.string()}) {
        ASSERT_EQ(Run({"--seed", "1996", "--keys", "auto", "--from", std::to_string(kFrom), "--to",
                       std::to_string(kTo), "--record", target}),
                  0)
            << stderrText;
    }
    const auto streams = Probe(video);
    ASSERT_EQ(streams.size(), 2U);
    EXPECT_EQ(streams.at("video").codec, "ffv1");
    EXPECT_EQ(streams.at("audio").codec, "flac");
    EXPECT_EQ(streams.at("video").aspect, "4:3");
    EXPECT_TRUE(testing_support::ReadBytes(video) == testing_support::ReadBytes(again));

    constexpr int kAW = hosts::kArchiveWidth;
    constexpr int kAH = hosts::kArchiveHeight;
    DecodedPictures decoded(video, kAW, kAH);
    std::vector<std::uint8_t> rgb;
    std::set<int> widths;
    int retrace = kFrom;
    for (; decoded.Next(rgb); ++retrace) {
        SCOPED_TRACE(retrace);
        char name[16];
        std::snprintf(name, sizeof name, "%06d.png", retrace);
        testing_support::PngImage png;
        ASSERT_TRUE(testing_support::ReadPng((pngs / name).string(), png));
        ASSERT_TRUE(png.indexed);
        widths.insert(png.width);
        const int across = kAW / png.width;
        const int down = kAH / png.height;
        std::size_t wrong = 0;
        for (int y = 0; y < kAH; ++y) {
            for (int x = 0; x < kAW; ++x) {
                const std::uint8_t index =
                    png.pixels[static_cast<std::size_t>(y / down) * png.width + x / across];
                const std::uint8_t* got = &rgb[(static_cast<std::size_t>(y) * kAW + x) * 3];
                wrong += !std::equal(got, got + 3, &png.palette[index * 3]);
            }
        }
        EXPECT_EQ(wrong, 0U);
    }
    EXPECT_EQ(retrace, kTo + 1) << "pictures decoded";
    EXPECT_EQ(widths, (std::set<int>{320, 720}));  // both kinds of screen

    const std::vector<std::uint8_t> wav = testing_support::ReadBytes(pngs / "audio.wav");
    ASSERT_GT(wav.size(), 44U);
    const std::string sound =
        testing_support::CommandOutput(testing_support::FindOnPath("ffmpeg") + " -v error -i '" +
                                       video.string() + "' -map 0:a -f s16le -");
    ASSERT_EQ(sound.size(), wav.size() - 44);
    EXPECT_TRUE(
        std::equal(sound.begin(), sound.end(), wav.begin() + 44,
                   [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));
}

TEST(HostClips, FromAndToWantARecordingAndAnOrder) {
    std::string error;
    const std::vector<std::string> bad[] = {
        {"--from", "10"},                                       // nothing recorded
        {"--from", "x", "--sound", "a.wav"},                    // no moment
        {"--to", "1:60", "--sound", "a.wav"},                   // no moment
        {"--from", "0:02", "--to", "100", "--sound", "a.wav"},  // 141 after 100
    };
    for (const auto& args : bad) {
        SCOPED_TRACE(args[1]);
        EXPECT_FALSE(hosts::ParseOptions(args, error));
        EXPECT_NE(error.find("--"), std::string::npos) << error;
    }
    const auto options =
        hosts::ParseOptions({"--from", "0:02", "--to", "141", "--sound", "a.wav"}, error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->clipFrom, 141U);
    EXPECT_EQ(options->clipTo, 141U);
}

TEST_F(RecordedRun, ARunTimeErrorStopEndsWithItsStatusAndAPlayableFile) {
    if (!HaveFfprobe()) GTEST_SKIP() << "ffprobe is not installed (scripts/setup.sh)";
    folder.Remove("QOM2.zuv");  // scene one's font
    const std::filesystem::path video = folder.Path() / "run.mp4";
    EXPECT_EQ(Run({"--keys", "", "--record", video.string()}), 2) << stderrText;
    EXPECT_NE(stdoutText.find("Runtime error 002 at "), std::string::npos) << stdoutText;
    EXPECT_EQ(stderrText, "");
    const auto streams = Probe(video);
    ASSERT_EQ(streams.size(), 2U);
    EXPECT_GT(streams.at("video").frames, 10);  // the opening fade, then the stop
    EXPECT_NEAR(streams.at("audio").End(), streams.at("video").End(), 0.01);
}

// A recording that fails mid-run is said at once, and only once. A headless run, whose point is
// the recording, stops there with status 1; one that someone watches goes on without it.
TEST_F(RecordedRun, AWriteThatFailsIsSaidAtOnce) {
    for (const bool watched : {false, true}) {
        SCOPED_TRACE(watched);
        const std::filesystem::path video = folder.Path() / "run.mp4";
        std::string error;
        std::optional<hosts::Options> options = hosts::ParseOptions(
            {"--seed", "1", "--keys", "", "--max-retraces", "700", "--record", video.string()},
            error);
        ASSERT_TRUE(options) << error;
        int status = -1;
        ::testing::internal::CaptureStderr();
        WithFileSizeLimit(150'000, [&] {
            Bounded(std::chrono::seconds(120), [&] {
                hosts::Session session(*options, folder.Path().string(), watched);
                session.EchoConsoleTo(nullptr);
                hosts::HeadlessFrontend frontend;
                status = session.Run(frontend);
            });
        });
        const std::string said = ::testing::internal::GetCapturedStderr();
        const std::string cause = "File too large";
        const std::size_t at = said.find(cause);
        ASSERT_NE(at, std::string::npos) << said;
        EXPECT_EQ(said.find(cause, at + 1), std::string::npos) << "said twice:\n" << said;
        const std::size_t stopped = said.find("stopped after 700 retraces");
        if (watched) {
            EXPECT_EQ(status, hosts::kRetraceLimitStatus);  // it went on to the limit
            ASSERT_NE(stopped, std::string::npos) << said;
            EXPECT_LT(at, stopped) << said;
        } else {
            EXPECT_EQ(status, 1);
            EXPECT_EQ(stopped, std::string::npos) << said;
        }
        std::filesystem::remove(video);
    }
}

TEST_F(RecordedRun, AFileThatCannotBeMadeStopsTheRunBeforeTheIntro) {
    const std::filesystem::path video = folder.Path() / "missing" / "run.mp4";
    EXPECT_EQ(Run({"--keys", "10:Esc", "--record", video.string()}), 1);
    EXPECT_NE(stderrText.find("cannot record " + video.string() + ": "), std::string::npos)
        << stderrText;
    EXPECT_NE(stderrText.find("No such file or directory"), std::string::npos) << stderrText;
    EXPECT_EQ(stdoutText, "");  // the intro never ran: no closing lines
}

// ---------------------------------------------------------------------------------------------

// The built program recording the whole intro into `video` on two CPUs (an encoder that is
// behind), its stderr into `log`.
pid_t SpawnRecording(const std::filesystem::path& video, const std::string& log) {
    std::vector<std::string> args = {ZUV_PROGRAM, "--headless",  "--seed", "1996",
                                     "--keys",    "auto",        "--data", ZUV_DATA_DIR,
                                     "--record",  video.string()};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Two CPUs for the program (it inherits this thread's), as on a small machine.
    cpu_set_t all, two;
    if (::sched_getaffinity(0, sizeof all, &all) != 0) return -1;
    CPU_ZERO(&two);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &two);
            ++taken;
        }
    }
    ::sched_setaffinity(0, sizeof two, &two);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    ::sched_setaffinity(0, sizeof all, &all);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

// A recording finished in a hurry (a stop signal or a Ctrl-Break while the encoder is behind)
// may end its sound up to one AAC frame (1024 of 48000 frames, 21.3 ms) before its picture: what
// the encoders were behind on is dropped, the sound in whole AAC frames.
constexpr double kHurriedSoundS = 1024.0 / 48000.0 + 0.002;

// A file finished out of time (a hurried finish whose time is up): the pictures the video encoder
// still holds are dropped instead of encoded, and the sound under them with them; the file is
// complete and its sound as long as its picture.
TEST(VideoFileLate, WhatTheEncoderHoldsIsDroppedWithTheSoundUnderIt) {
    if (!HaveFfprobe()) GTEST_SKIP() << "ffprobe is not installed (scripts/setup.sh)";
    constexpr std::uint64_t kPictures = 70;
    DataFolder folder;
    for (const bool late : {false, true}) {
        SCOPED_TRACE(late ? "late" : "in time");
        const std::filesystem::path path = folder.Path() / (late ? "late.mp4" : "in-time.mp4");
        std::atomic<std::uint64_t> progress{0};
        hosts::VideoFile file(&progress);
        std::string error;
        ASSERT_TRUE(file.Open(path.string(), hosts::VideoFormatFor(hosts::RecordKind::Mp4), error))
            << error;
        for (std::uint64_t f = 0; f < kPictures; ++f) {
            ASSERT_TRUE(file.AddPicture(Moving(f), error)) << error;
            const std::uint64_t sound = hosts::VideoSoundLength(f + 1) - hosts::VideoSoundLength(f);
            file.AddSound(Tone().data(), sound);
        }
        ASSERT_TRUE(file.Finish(error, [late] { return late; })) << error;
        const auto streams = Probe(path);
        ASSERT_EQ(streams.size(), 2U) << "ffprobe cannot read it";
        const Stream& picture = streams.at("video");
        if (late) {
            EXPECT_GT(picture.frames, 0);
            EXPECT_LT(picture.frames, static_cast<long>(kPictures));
        } else {
            EXPECT_EQ(picture.frames, static_cast<long>(kPictures));
        }
        EXPECT_NEAR(streams.at("audio").End(), picture.End(), kHurriedSoundS);
    }
}

// The built program recording the whole intro on two CPUs (an encoder that is behind), sent
// SIGTERM or a Ctrl-Break (SIGINT) while it encodes: each ends the run with its status, in time,
// and leaves a playable file.
TEST(VideoSignalThread, AStopSignalEndsARecordingRunInTimeWithAPlayableFile) {
    if (!HaveFfprobe()) GTEST_SKIP() << "ffprobe is not installed (scripts/setup.sh)";
    const struct {
        int signal;
        int status;
        std::chrono::milliseconds within;  // the watchdog's bound less a margin
    } cases[] = {
        {SIGTERM, 143, std::chrono::milliseconds(1000)},
        {SIGINT, 255, std::chrono::milliseconds(1500)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(strsignal(c.signal));
        DataFolder folder;
        const std::filesystem::path video = folder.Path() / "run.mp4";
        const std::string log = (folder.Path() / "err.txt").string();
        const pid_t pid = SpawnRecording(video, log);
        ASSERT_GT(pid, 0);
        // Well into the run: the first scene is being encoded.
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        ASSERT_EQ(::kill(pid, c.signal), 0);
        const Clock::time_point sent = Clock::now();
        int status = 0;
        pid_t ended = 0;
        while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 &&
               Clock::now() - sent < std::chrono::seconds(10)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const auto took = Clock::now() - sent;
        if (ended == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            FAIL() << "the signal did not end the run";
        }
        const std::string errors = ReadText(log);
        ASSERT_TRUE(WIFEXITED(status)) << errors;
        EXPECT_EQ(WEXITSTATUS(status), c.status) << errors;
        EXPECT_EQ(errors.find("ending it"), std::string::npos)
            << "the watchdog ended it: " << errors;
        EXPECT_LT(took, c.within)
            << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
        const auto streams = Probe(video);
        ASSERT_EQ(streams.size(), 2U) << "ffprobe cannot read the file";
        EXPECT_GT(streams.at("video").frames, 0);
        EXPECT_NEAR(streams.at("audio").End(), streams.at("video").End(), kHurriedSoundS);
    }
}

// A recording cut off where nothing can finish it (SIGKILL, a power loss) plays up to about a
// second before the cut.
TEST(VideoSignalThread, ARecordingCutOffPlaysUpToTheCut) {
    if (!HaveFfprobe()) GTEST_SKIP() << "ffprobe is not installed (scripts/setup.sh)";
    const struct {
        const char* name;
        std::uintmax_t written;  // some seconds of it
    } cases[] = {{"cut.mp4", 400'000}, {"cut.webm", 400'000}, {"cut.mkv", 8'000'000}};
    for (const auto& [name, written] : cases) {
        SCOPED_TRACE(name);
        DataFolder folder;
        const std::filesystem::path video = folder.Path() / name;
        const pid_t pid = SpawnRecording(video, (folder.Path() / "err.txt").string());
        ASSERT_GT(pid, 0);
        // Until it has written some seconds (a busy machine encodes slowly).
        const auto size = [&] {
            std::error_code code;
            const std::uintmax_t bytes = std::filesystem::file_size(video, code);
            return code ? 0 : bytes;
        };
        for (int i = 0; i < 600 && size() < written; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_EQ(::kill(pid, SIGKILL), 0);
        int status = 0;
        ::waitpid(pid, &status, 0);
        const auto streams = Probe(video);
        ASSERT_EQ(streams.size(), 2U) << "ffprobe cannot read the file";
        EXPECT_GT(streams.at("video").frames, 70);  // more than its first second
        EXPECT_GT(streams.at("audio").frames, 0);
    }
}

// The video module keeps nothing in thread-local storage: loaded with dlopen, that is dynamic TLS,
// on which the leak checker of clang 14's AddressSanitizer crashes at exit when glibc's block for
// it happens to start 16 bytes into a page (see FirstLogged in capture/private/video_file.cpp).
TEST(VideoModule, HoldsNoThreadLocalStorage) {
    const std::filesystem::path module =
        std::filesystem::path(ZUV_PROGRAM).parent_path() / "libzuv-video.so";
    std::ifstream in(module, std::ios::binary);
    ASSERT_TRUE(in) << module;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Elf64_Ehdr header{};
    ASSERT_GE(bytes.size(), sizeof header);
    std::memcpy(&header, bytes.data(), sizeof header);
    ASSERT_EQ(std::memcmp(header.e_ident, ELFMAG, SELFMAG), 0);
    ASSERT_EQ(header.e_ident[EI_CLASS], ELFCLASS64);
    ASSERT_LE(header.e_phoff + std::size_t{header.e_phnum} * sizeof(Elf64_Phdr), bytes.size());
    for (int i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment{};
        std::memcpy(&segment, bytes.data() + header.e_phoff + i * sizeof segment, sizeof segment);
        EXPECT_NE(segment.p_type, static_cast<Elf64_Word>(PT_TLS))
            << "a thread_local in " << module;
    }
}

#if ZUV_HAVE_WINDOW

// Runs the shell script `run` under Xvfb, with no sound card (SDL's dummy driver).
void RunInXvfb(const DataFolder& folder, const std::filesystem::path& run) {
    // Sanitizer builds: the system's D-Bus library, which SDL loads, keeps a block to the end.
    std::ofstream(folder.Path() / "lsan.supp") << "leak:libdbus-1.so\n";
    testing_support::CommandOutput("SDL_AUDIODRIVER=dummy LSAN_OPTIONS=suppressions='" +
                                   (folder.Path() / "lsan.supp").string() +
                                   "' timeout 60 xvfb-run -a -s '-screen 0 1280x1024x24' sh '" +
                                   run.string() + "' 2>&1");
}

// A recording in a window under Xvfb, its sound from the audio device's thread, that ends a
// third of a second in: the file is complete when the program ends.
TEST(VideoWindow, ARecordingWhileTheWindowShowsIsCompleteWhenTheRunEnds) {
    for (const char* tool : {"xvfb-run", "ffprobe"}) {
        if (testing_support::FindOnPath(tool).empty()) {
            GTEST_SKIP() << tool << " is not installed (scripts/setup.sh)";
        }
    }
    DataFolder folder;
    const std::filesystem::path video = folder.Path() / "run.mp4";
    const std::filesystem::path run = folder.Path() / "run.sh";
    std::ofstream(run) << "\"" << ZUV_PROGRAM << "\" --data \"" << ZUV_DATA_DIR
                       << "\" --seed 1 --scale 2 --exit --max-retraces 21 --record \""
                       << video.string() << "\" > /dev/null 2> \""
                       << (folder.Path() / "err.txt").string() << "\"\necho $? > \""
                       << (folder.Path() / "status.txt").string() << "\"\n";
    RunInXvfb(folder, run);
    const auto read = [&](const char* name) { return ReadText(folder.Path() / name); };
    ASSERT_EQ(read("status.txt"), "124\n") << read("err.txt");
    const auto streams = Probe(video);
    ASSERT_EQ(streams.size(), 2U) << read("err.txt");
    const Stream& picture = streams.at("video");
    EXPECT_GE(picture.frames, 15);  // a frame a retrace; one may be shown late and not recorded
    EXPECT_LE(picture.frames, 22);
    // The sound as long as the picture, though the device asks for it ahead of what is heard.
    EXPECT_NEAR(streams.at("audio").End(), picture.End(), 0.01);
}

// A Ctrl-Break (SIGINT) or a SIGTERM while the window records on two CPUs: the intro takes the
// break and fades out, the SIGTERM ends the run, and the file is complete before the watchdog's
// bound either way.
TEST(VideoWindow, AStopSignalWhileTheWindowRecordsLeavesAPlayableFile) {
    for (const char* tool : {"xvfb-run", "ffprobe", "taskset"}) {
        if (testing_support::FindOnPath(tool).empty()) {
            GTEST_SKIP() << tool << " is not installed (scripts/setup.sh)";
        }
    }
    const struct {
        const char* signal;
        const char* status;
    } cases[] = {{"INT", "255\n"}, {"TERM", "143\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signal);
        DataFolder folder;
        const std::filesystem::path video = folder.Path() / "run.mp4";
        const std::filesystem::path run = folder.Path() / "run.sh";
        const std::string err = (folder.Path() / "err.txt").string();
        std::ofstream(run) << "taskset -c 0,1 \"" << ZUV_PROGRAM << "\" --data \"" << ZUV_DATA_DIR
                           << "\" --seed 1 --scale 1 --record \"" << video.string()
                           << "\" > /dev/null 2> \"" << err << "\" &\npid=$!\nsleep 3\nkill -"
                           << c.signal << " $pid\nwait $pid\necho $? > \""
                           << (folder.Path() / "status.txt").string() << "\"\n";
        RunInXvfb(folder, run);
        ASSERT_EQ(ReadText(folder.Path() / "status.txt"), c.status) << ReadText(err);
        EXPECT_EQ(ReadText(err).find("ending it"), std::string::npos) << ReadText(err);
        const auto streams = Probe(video);
        ASSERT_EQ(streams.size(), 2U) << ReadText(err);
        // How many frames the file holds depends on how far the encoder had come on two busy
        // CPUs when the signal came (what it was behind on is dropped): some, and the sound as
        // long.
        EXPECT_GT(streams.at("video").frames, 0);
        EXPECT_NEAR(streams.at("audio").End(), streams.at("video").End(), kHurriedSoundS);
    }
}

#endif

}  // namespace
