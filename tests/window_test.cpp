// The window host: where the picture goes, the sharp 4:3 screenshot, a whole run in a virtual X
// server, and the signals that end runs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <thread>

#include "hosts/picture_fit.h"
#include "hosts/screen.h"
#include "hosts/signals.h"
#include "support/png_read.h"
#include "support/test_host.h"

#if ZUV_HAVE_WINDOW
#include "hosts/window/window.h"
#endif

namespace {

using testing_support::DataFolder;
using testing_support::PngImage;
using testing_support::ReadPng;
using testing_support::ReadText;

// A headless run in its own process (with `extra` options), sent `signal` a moment after it
// starts; its exit status and standard output.
std::pair<int, std::string> SignalledRun(const char* signal, const std::string& extra = "") {
    DataFolder folder;
    folder.CopyBuiltData();
    const std::string out = (folder.Path() / "out.txt").string();
    const std::string script =
        "timeout 30 sh -c '\"" + std::string(ZUV_PROGRAM) + "\" --headless --data \"" +
        folder.Path().string() + "\" --keys \"\" --max-retraces 0 " + extra + " > \"" + out +
        "\" 2>/dev/null & pid=$!; sleep 1; kill -" + signal + " $pid; wait $pid; echo $?'";
    const int status = std::atoi(testing_support::CommandOutput(script).c_str());
    return {status, ReadText(out)};
}

// The window redraws only what changed: each row's span must cover every pixel whose index or
// colour changed, and rows without a change must stay out.
TEST(ScreenDamage, SpansCoverChangedIndicesAndColoursOnly) {
    hosts::IndexedImage shown;
    shown.width = 320;
    shown.height = 200;
    shown.pixels.assign(320 * 200, 1);
    const auto at = [](int x, int y) { return static_cast<std::size_t>(y * 320 + x); };
    for (const auto& [x, y] : {std::pair{50, 20}, {60, 20}, {0, 199}}) shown.pixels[at(x, y)] = 7;
    std::vector<std::uint8_t> screen = shown.pixels;
    std::array<std::uint8_t, 768> rgb = shown.rgb;
    hosts::ScreenDamage damage;
    hosts::RowColours colours;
    const auto expect = [&](const std::vector<std::pair<int, std::pair<int, int>>>& rows) {
        std::vector<std::pair<int, int>> want(200, {0, 0});
        for (const auto& [y, span] : rows) want[static_cast<std::size_t>(y)] = span;
        for (int y = 0; y < 200; ++y) {
            const auto got = damage.rows[static_cast<std::size_t>(y)];
            const bool changed =
                want[static_cast<std::size_t>(y)].first < want[static_cast<std::size_t>(y)].second;
            EXPECT_EQ(got.first < got.second, changed) << "row " << y;
            if (changed) {
                EXPECT_EQ(got, want[static_cast<std::size_t>(y)]) << "row " << y;
            }
        }
        // The runs: inside their rows' spans, and together covering each span's first and last
        // pixel (every changed pixel lies in one; far apart changes need not share one).
        for (const auto& run : damage.runs) {
            const auto span = damage.rows[static_cast<std::size_t>(run.y)];
            EXPECT_TRUE(run.first < run.last && span.first <= run.first && run.last <= span.second)
                << "row " << run.y << ": " << run.first << "-" << run.last;
        }
        for (const auto& [y, span] : rows) {
            const int row = y;  // a structured binding cannot be captured by clang 14
            for (const int x : {span.first, span.second - 1}) {
                EXPECT_TRUE(std::any_of(
                    damage.runs.begin(), damage.runs.end(),
                    [&](const auto& r) { return r.y == row && r.first <= x && x < r.last; }))
                    << "row " << row << " column " << x;
            }
        }
        EXPECT_EQ(damage.any, !rows.empty());
        EXPECT_EQ(shown.pixels, screen);
        EXPECT_EQ(shown.rgb, rgb);
    };

    hosts::UpdateShown(screen.data(), rgb, shown, damage, colours);  // nothing new
    expect({});

    screen[at(10, 5)] = 2;  // new indices: the span from the first to the last
    screen[at(300, 5)] = 3;
    hosts::UpdateShown(screen.data(), rgb, shown, damage, colours);
    expect({{5, {10, 301}}});
    EXPECT_EQ(damage.runs.size(), 2U);  // the stretch between them is not drawn again

    rgb[7 * 3] = 40;  // a fade: the pixels of colour 7 wherever they are
    hosts::UpdateShown(shown.pixels.data(), rgb, shown, damage, colours);
    expect({{20, {50, 61}}, {199, {0, 1}}});

    rgb[7 * 3 + 2] = 9;  // both at once, on one row
    screen[at(100, 20)] = 4;
    hosts::UpdateShown(screen.data(), rgb, shown, damage, colours);
    expect({{20, {50, 101}}, {199, {0, 1}}});

    screen[at(200, 5)] = 7;  // a row that takes up a fading colour is redrawn in the next fade
    hosts::UpdateShown(screen.data(), rgb, shown, damage, colours);
    expect({{5, {200, 201}}});
    rgb[7 * 3] = 41;
    hosts::UpdateShown(shown.pixels.data(), rgb, shown, damage, colours);
    expect({{5, {200, 201}}, {20, {50, 61}}, {199, {0, 1}}});
}

TEST(HostSignals, SigtermEndsTheRunWith143) {
    EXPECT_EQ(SignalledRun("TERM").first, 143);
}

// A hang-up ends the run as SIGTERM does, and what was recorded is complete: the sound file's
// header counts the sound it holds, and the screens written by then are whole files, numbered from
// the first retrace without a gap.
TEST(HostSignals, SighupEndsTheRunWith129AndCompletesTheRecording) {
    DataFolder out;
    const std::filesystem::path folder = out.Path() / "rec";
    EXPECT_EQ(
        SignalledRun("HUP", "--unpaced --frame-us 1 --record \"" + folder.string() + "/\"").first,
        129);
    const std::string wav = ReadText(folder / "audio.wav");
    ASSERT_GT(wav.size(), 44U);
    const auto word = [&wav](std::size_t at) {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(wav[at + i]);
        return v;
    };
    EXPECT_EQ(word(40), wav.size() - 44);
    EXPECT_EQ(word(4), wav.size() - 8);
    std::size_t screens = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        screens += entry.path().extension() == ".png";
    }
    EXPECT_GT(screens, 0U);
    for (std::size_t n = 1; n <= screens; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "%06zu.png", n);
        PngImage image;
        EXPECT_TRUE(ReadPng((folder / name).string(), image)) << name;
    }
}

// Whatever the run's thread is doing (here: a frame that never ends), a signal ends the process
// within a second with its status, after the emergency finishers have run.
TEST(HostSignals, ARunThatDoesNotAnswerIsEndedFromOutside) {
    const std::pair<int, int> cases[] = {{SIGTERM, 143}, {SIGHUP, 129}, {SIGINT, 255}};
    for (const auto& [signal, status] : cases) {
        SCOPED_TRACE(signal);
        DataFolder folder;
        const std::filesystem::path marker = folder.Path() / "finished";
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const hosts::StopSignals signals;
            const hosts::EmergencyFinish finish([&marker] { std::ofstream(marker) << "done"; });
            for (volatile bool forever = true; forever;) {
            }
            ::_exit(0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const auto sent = std::chrono::steady_clock::now();
        ::kill(child, signal);
        int how = 0;
        pid_t ended = 0;
        while ((ended = ::waitpid(child, &how, WNOHANG)) == 0 &&
               std::chrono::steady_clock::now() - sent < std::chrono::seconds(3)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const auto took = std::chrono::steady_clock::now() - sent;
        if (ended == 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &how, 0);
            FAIL() << "still running after 3 s";
        }
        ASSERT_TRUE(WIFEXITED(how));
        EXPECT_EQ(WEXITSTATUS(how), status);
        EXPECT_LT(took, std::chrono::seconds(1));
        EXPECT_EQ(ReadText(marker), "done");
    }
}

// A run blocked in a write that never completes (a trace to a pipe nobody reads) still ends.
TEST(HostSignals, SigtermEndsARunBlockedOnAPipe) {
    DataFolder folder;
    const std::filesystem::path fifo = folder.Path() / "trace.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto [status, output] = SignalledRun("TERM", "--trace \"" + fifo.string() + "\"");
    EXPECT_EQ(status, 143);
}

TEST(HostSignals, SigintIsCtrlBreak) {
    const auto [status, output] = SignalledRun("INT");
    EXPECT_EQ(status, 255);
    EXPECT_EQ(output, "^C\r\n");  // scene one ended as for a key; the key read acted on the break
}

// The run is saved when a signal ends it too: SIGINT's Ctrl-Break is one of its keys.
TEST(HostSignals, TheRunIsSavedWhenASignalEndsIt) {
    const std::pair<const char*, int> cases[] = {{"TERM", 143}, {"HUP", 129}, {"INT", 255}};
    for (const auto& [signal, status] : cases) {
        SCOPED_TRACE(signal);
        DataFolder folder;
        const std::filesystem::path saved = folder.Path() / "run.keys";
        EXPECT_EQ(SignalledRun(signal, "--seed 12 --save-keys \"" + saved.string() + "\"").first,
                  status);
        const std::string text = ReadText(saved);
        EXPECT_EQ(text.rfind("zuv-keys 1\nseed 12\nlatency 0\nkeys ", 0), 0U) << text;
        EXPECT_EQ(text.find(":CtrlBreak\n") != std::string::npos, std::string(signal) == "INT")
            << text;
    }
}

#if ZUV_HAVE_WINDOW

bool OnPath(const char* program) {
    return !testing_support::FindOnPath(program).empty();
}

// The first of `tools` that is not installed, or null.
const char* MissingTool(std::initializer_list<const char*> tools) {
    for (const char* tool : tools) {
        if (!OnPath(tool)) return tool;
    }
    return nullptr;
}

// Runs `folder`/run.sh under a virtual X server of 1280x1024 without a window manager, with SDL's
// silent sound; what it and the program said (err.txt), for failure messages.
// The start of a window test's script: the program in the background with `options`, its output
// in out.txt and err.txt, its process in $pid and its window in $win.
std::string WindowScriptStart(const std::string& options) {
    return "cd \"$(dirname \"$0\")\"\n\"" + std::string(ZUV_PROGRAM) + "\" --data \"" +
           ZUV_DATA_DIR + "\" " + options +
           " > out.txt 2> err.txt &\n"
           "pid=$!\n"
           "win=$(xdotool search --sync --onlyvisible --name '^zuv-intro$' | head -n 1)\n";
}

std::string RunInVirtualDisplay(const std::filesystem::path& folder) {
    // Sanitizer builds: the system's D-Bus library, which SDL loads, keeps a block to the end.
    std::ofstream(folder / "lsan.supp") << "leak:libdbus-1.so\n";
    const std::string command = "SDL_AUDIODRIVER=dummy LSAN_OPTIONS=suppressions='" +
                                (folder / "lsan.supp").string() +
                                "' timeout 55 xvfb-run -a -s '-screen 0 1280x1024x24' sh '" +
                                (folder / "run.sh").string() + "' 2>&1";
    const std::string said = testing_support::CommandOutput(command);
    return said + ReadText(folder / "err.txt");  // once the run is over
}

TEST(WindowFit, PictureAreaAndWholeFactors) {
    using hosts::Aspect;
    const struct {
        int windowWidth, windowHeight, imageWidth, imageHeight;
        Aspect aspect;
        hosts::Rect area;
        int factorX, factorY;
    } cases[] = {
        {640, 480, 320, 200, Aspect::FourThree, {0, 0, 640, 480}, 2, 3},
        {640, 480, 720, 400, Aspect::FourThree, {0, 0, 640, 480}, 1, 2},  // both modes, one area
        {1280, 960, 320, 200, Aspect::FourThree, {0, 0, 1280, 960}, 4, 5},
        {640, 400, 320, 200, Aspect::Square, {0, 0, 640, 400}, 2, 2},
        {640, 400, 720, 400, Aspect::Square, {0, 22, 640, 355}, 1, 1},  // text as is, letterboxed
        {1000, 480, 320, 200, Aspect::FourThree, {180, 0, 640, 480}, 2, 3},  // bars at the sides
        {640, 1000, 320, 200, Aspect::FourThree, {0, 260, 640, 480}, 2, 3},  // bars above, below
        {641, 481, 320, 200, Aspect::FourThree, {0, 0, 641, 480}, 3, 3},
        {0, 480, 320, 200, Aspect::FourThree, {0, 0, 0, 0}, 1, 1},  // a window without size
    };
    for (const auto& c : cases) {
        const hosts::PictureFit fit =
            hosts::FitPicture(c.windowWidth, c.windowHeight, c.imageWidth, c.imageHeight, c.aspect);
        const std::string what = std::to_string(c.windowWidth) + "x" +
                                 std::to_string(c.windowHeight) + " " +
                                 std::to_string(c.imageWidth);
        EXPECT_TRUE(fit.area == c.area) << what << ": " << fit.area.x << "," << fit.area.y << " "
                                        << fit.area.w << "x" << fit.area.h;
        EXPECT_EQ(fit.factorX, c.factorX) << what;
        EXPECT_EQ(fit.factorY, c.factorY) << what;
    }
}

TEST(WindowFit, DefaultSizeIsTheLargestWholeFactorThatFitsTheDesktop) {
    using hosts::Aspect;
    const struct {
        int scale;
        Aspect aspect;
        SDL_Rect usable;
        int width, height;
    } cases[] = {
        {0, Aspect::FourThree, {0, 0, 1920, 1050}, 1280, 960},
        {0, Aspect::Square, {0, 0, 1920, 1050}, 1600, 1000},
        {0, Aspect::FourThree, {0, 0, 800, 600}, 640, 480},  // never below 2
        {0, Aspect::FourThree, {0, 0, 0, 0}, 640, 480},
        {3, Aspect::Square, {0, 0, 800, 600}, 960, 600},  // --scale wins
        {1, Aspect::FourThree, {0, 0, 1920, 1050}, 320, 240},
    };
    for (const auto& c : cases) {
        const SDL_Point size = hosts::WindowSize(c.scale, c.aspect, c.usable);
        EXPECT_EQ(size.x, c.width) << c.scale << " " << c.usable.w;
        EXPECT_EQ(size.y, c.height) << c.scale << " " << c.usable.w;
    }
}

hosts::IndexedImage Stripes(int width, int height, int stripe) {
    hosts::IndexedImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.pixels[static_cast<std::size_t>(y * width + x)] =
                static_cast<std::uint8_t>(((x / stripe) + (y / stripe)) % 2);
        }
    }
    image.rgb[0 * 3] = 250;      // 0: red
    image.rgb[1 * 3 + 2] = 250;  // 1: blue
    return image;
}

TEST(WindowScreenshot, FourThreeIsSharpAndFillsThePicture) {
    // Mode 13h goes to 1600x1200 in whole blocks of 5x6: nothing is blended.
    const hosts::IndexedImage graphics = Stripes(320, 200, 1);
    std::vector<std::uint8_t> rgb;
    hosts::FourThreeRgb(graphics, 1600, 1200, rgb);
    ASSERT_EQ(rgb.size(), 1600U * 1200 * 3);
    for (int y = 0; y < 1200; y += 7) {
        for (int x = 0; x < 1600; x += 3) {
            const std::uint8_t index =
                graphics.pixels[static_cast<std::size_t>(y / 6 * 320 + x / 5)];
            const std::size_t at = (static_cast<std::size_t>(y) * 1600 + x) * 3;
            ASSERT_EQ(rgb[at], index == 0 ? 250 : 0) << x << "," << y;
            ASSERT_EQ(rgb[at + 2], index == 0 ? 0 : 250) << x << "," << y;
        }
    }
    // Text mode (720 -> 1600 is no whole factor): a blended column only where two image
    // columns meet, at most one at each (a plain bilinear fit would blend nearly every column),
    // and the picture fills the whole 4:3 frame.
    const hosts::IndexedImage text = Stripes(720, 400, 1);
    hosts::FourThreeRgb(text, 1600, 1200, rgb);
    int blended = 0;
    const int row = 600 * 1600 * 3;
    for (int x = 0; x < 1600; ++x) {
        const std::uint8_t red = rgb[static_cast<std::size_t>(row + x * 3)];
        blended += red != 0 && red != 250;
    }
    EXPECT_GT(blended, 0);
    EXPECT_LE(blended, 720 - 1);
    EXPECT_EQ(rgb[0] + rgb[2], 250);  // the corners hold picture, not black bars
    EXPECT_EQ(rgb[rgb.size() - 3] + rgb[rgb.size() - 1], 250);
}

// A run in a window under Xvfb, driven with xdotool: the screen comes up at 4:3, Ctrl+F5 saves
// screenshots, Esc ends scene one and skips scene two, and with --exit the program ends with 0.
TEST(WindowRun, ShowsSceneOneAt4x3TakesScreenshotsAndEndsWithEsc) {
    if (const char* tool = MissingTool({"xvfb-run", "xdotool"})) {
        GTEST_SKIP() << tool << " is not installed (scripts/setup.sh)";
    }
    const bool grab = OnPath("ffmpeg");
    DataFolder folder;
    const std::filesystem::path run = folder.Path();
    std::ofstream(run / "run.sh")
        << WindowScriptStart("--seed 1 --exit --scale 2 --max-retraces 2000 --trace trace.jsonl")
        << "sleep 2.5\n"  // the opening fade, then scene one
        << "xdotool key --window \"$win\" ctrl+F5\n"
        << "sleep 0.3\n"
        << (grab ? "eval $(xdotool getwindowgeometry --shell \"$win\")\n"
                   "ffmpeg -v error -f x11grab -video_size ${WIDTH}x${HEIGHT} "
                   "-draw_mouse 0 -i \"$DISPLAY+$X,$Y\" -frames:v 1 -pix_fmt rgb24 grab.png\n"
                 : "")
        << "xdotool key --window \"$win\" Escape\n"
        << "wait $pid\n"
        << "echo $? > status.txt\n";
    const std::string why = RunInVirtualDisplay(run);

    ASSERT_EQ(ReadText(run / "status.txt"), "0\n") << why;
    EXPECT_EQ(ReadText(run / "out.txt"),
              "The first piece of coding from ZUV has now reached its end.\r\n"
              "Hope you all enjoyed it even though its not something extraordinary\r\n"
              "Bye For Now\r\n");
    // Esc was the one key read: scene two's tune was never loaded.
    const std::string trace = ReadText(run / "trace.jsonl");
    std::size_t reads = 0;
    for (std::size_t at = trace.find("\"key_read\""); at != std::string::npos;
         at = trace.find("\"key_read\"", at + 1)) {
        ++reads;
    }
    EXPECT_EQ(reads, 1U);
    EXPECT_NE(trace.find("\"event\":\"key_read\",\"character\":27"), std::string::npos);
    EXPECT_EQ(trace.find("qom6.zuv"), std::string::npos);

    // The screenshots: the raw screen and its 4:3 picture, named by the retrace.
    std::filesystem::path raw, wide;
    for (const auto& entry : std::filesystem::directory_iterator(run)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("zuv-", 0) != 0) continue;
        (name.find("-4x3") != std::string::npos ? wide : raw) = entry.path();
    }
    ASSERT_FALSE(raw.empty()) << why;
    ASSERT_FALSE(wide.empty()) << why;
    EXPECT_EQ(wide.filename().string(), raw.stem().string() + "-4x3.png");
    EXPECT_NE(why.find("saved " + raw.filename().string()), std::string::npos) << why;
    PngImage screen, picture;
    ASSERT_TRUE(ReadPng(raw.string(), screen));
    ASSERT_TRUE(ReadPng(wide.string(), picture));
    ASSERT_TRUE(screen.indexed);
    ASSERT_EQ(screen.width, 320);
    ASSERT_EQ(screen.height, 200);
    ASSERT_EQ(picture.width, 1600);
    ASSERT_EQ(picture.height, 1200);
    ASSERT_FALSE(picture.indexed);
    // Scene one's picture: most of the screen in the picture's colours (129 and up), and the
    // 4:3 file is that screen in blocks of 5x6.
    std::size_t pictureColours = 0;
    for (const std::uint8_t p : screen.pixels) pictureColours += p >= 129;
    EXPECT_GT(pictureColours, screen.pixels.size() / 4);
    for (int y = 3; y < 1200; y += 6 * 7) {
        for (int x = 2; x < 1600; x += 5 * 3) {
            const std::size_t index = screen.pixels[static_cast<std::size_t>(y / 6 * 320 + x / 5)];
            for (int c = 0; c < 3; ++c) {
                ASSERT_EQ(picture.pixels[(static_cast<std::size_t>(y) * 1600 + x) * 3 + c],
                          screen.palette[index * 3 + c])
                    << x << "," << y;
            }
        }
    }

    // What the window showed a moment later: a 640x480 window filled with the same picture
    // (stars and bars move; the picture stands).
    if (!grab) return;
    PngImage shown;
    ASSERT_TRUE(ReadPng((run / "grab.png").string(), shown)) << why;
    ASSERT_EQ(shown.width, 640);
    ASSERT_EQ(shown.height, 480);
    hosts::IndexedImage image;
    image.width = 320;
    image.height = 200;
    image.pixels = screen.pixels;
    std::copy(screen.palette.begin(), screen.palette.end(), image.rgb.begin());
    std::vector<std::uint8_t> expected;
    hosts::FourThreeRgb(image, 640, 480, expected);
    int same = 0, samples = 0;
    for (std::size_t i = 0; i < expected.size(); i += 3 * 97) {
        ++samples;
        same += std::abs(expected[i] - shown.pixels[i]) <= 24 &&
                std::abs(expected[i + 1] - shown.pixels[i + 1]) <= 24 &&
                std::abs(expected[i + 2] - shown.pixels[i + 2]) <= 24;
    }
    EXPECT_GT(same, samples * 8 / 10) << same << " of " << samples;
}

// Ctrl+F5 never overwrites a screenshot, of this run or of an earlier one at the same retrace.
TEST(WindowScreenshot, NamesAreNeverTakenTwice) {
    DataFolder folder;
    const auto names = [&] { return hosts::FreeScreenshotNames(folder.Path(), 42); };
    EXPECT_EQ(names().raw.filename(), "zuv-000042.png");
    EXPECT_EQ(names().fourThree.filename(), "zuv-000042-4x3.png");
    folder.Write("zuv-000042.png", {1});
    EXPECT_EQ(names().raw.filename(), "zuv-000042-2.png");
    EXPECT_EQ(names().fourThree.filename(), "zuv-000042-2-4x3.png");
    folder.Write("zuv-000042-2-4x3.png", {1});  // either file of a pair takes the name
    EXPECT_EQ(names().raw.filename(), "zuv-000042-3.png");
}

// On a bare X server (xvfb-run starts no window manager) Alt+Enter still covers the display and
// comes back, and a window that another client destroys ends the run as the close button does.
TEST(WindowRun, FullScreenWithoutAWindowManagerAndAWindowDestroyedFromOutside) {
    if (const char* tool = MissingTool({"xvfb-run", "xdotool"})) {
        GTEST_SKIP() << tool << " is not installed (scripts/setup.sh)";
    }
    DataFolder folder;
    const std::filesystem::path run = folder.Path();
    std::ofstream(run / "run.sh") << WindowScriptStart("--seed 1 --scale 2 --max-retraces 2000")
                                  << "sleep 0.5\n"
                                  << "xdotool key --window \"$win\" alt+Return\n"
                                  << "sleep 0.5\n"
                                  << "xdotool getwindowgeometry \"$win\" > full.txt\n"
                                  << "xdotool key --window \"$win\" alt+Return\n"
                                  << "sleep 0.5\n"
                                  << "xdotool getwindowgeometry \"$win\" > back.txt\n"
                                  << "xdotool windowclose \"$win\"\n"
                                  << "wait $pid\n"
                                  << "echo $? > status.txt\n";
    const std::string why = RunInVirtualDisplay(run);
    EXPECT_NE(ReadText(run / "full.txt").find("Geometry: 1280x1024"), std::string::npos) << why;
    EXPECT_NE(ReadText(run / "back.txt").find("Geometry: 640x480"), std::string::npos) << why;
    EXPECT_EQ(ReadText(run / "status.txt"), "255\n") << why;
    EXPECT_EQ(why.find("X Error"), std::string::npos) << why;
}

// Keys typed into the window at odd moments reach the intro at retraces: the watched run, recorded
// and saved, replays headless to the same frames and the same sound file, byte for byte (the
// dummy sound device has a latency, which the saved run holds).
TEST(WindowRun, AWatchedRunSavedAndReplayedHeadlessIsTheSameRun) {
    if (const char* tool = MissingTool({"xvfb-run", "xdotool"})) {
        GTEST_SKIP() << tool << " is not installed (scripts/setup.sh)";
    }
    DataFolder folder;
    const std::filesystem::path run = folder.Path();
    std::ofstream(run / "run.sh")
        << WindowScriptStart(
               "--exit --scale 1 --max-retraces 1500 --record watched/ --save-keys run.keys")
        << "sleep 1.37\n"
        << "xdotool key --window \"$win\" x\n"
        << "sleep 0.61\n"
        << "xdotool key --window \"$win\" shift+F1 ctrl+Left\n"
        << "sleep 0.43\n"
        << "xdotool key --window \"$win\" Escape\n"
        << "wait $pid\n"
        << "echo $? > status.txt\n";
    const std::string why = RunInVirtualDisplay(run);
    ASSERT_EQ(ReadText(run / "status.txt"), "0\n") << why;
    const std::string saved = ReadText(run / "run.keys");
    ASSERT_EQ(saved.rfind("zuv-keys 1\nseed ", 0), 0U) << saved;
    EXPECT_NE(saved.find(":x,"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("latency 0\n"), std::string::npos) << saved;

    const std::string replay = "\"" + std::string(ZUV_PROGRAM) + "\" --headless --data \"" +
                               ZUV_DATA_DIR + "\" --keys @\"" + (run / "run.keys").string() +
                               "\" --record \"" + (run / "replayed").string() +
                               "/\" >/dev/null; echo $?";
    EXPECT_EQ(testing_support::CommandOutput(replay), "0\n");
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(run / "watched")) {
        const auto other = run / "replayed" / entry.path().filename();
        ASSERT_TRUE(std::filesystem::exists(other)) << other;
        ASSERT_EQ(ReadText(entry.path()), ReadText(other)) << entry.path().filename() << why;
        ++files;
    }
    EXPECT_GT(files, 100U);
    EXPECT_EQ(files, static_cast<std::size_t>(
                         std::distance(std::filesystem::directory_iterator(run / "replayed"), {})));
}

// Alt+Pause stops machine time (no retrace is recorded while paused, the title says so), "." steps
// exactly one retrace, Alt+Pause goes on; --start-at starts live at its moment (the retraces before
// it replayed unseen in a moment).
TEST(WindowRun, PauseStepAndStartAt) {
    if (const char* tool = MissingTool({"xvfb-run", "xdotool"})) {
        GTEST_SKIP() << tool << " is not installed (scripts/setup.sh)";
    }
    DataFolder folder;
    const std::filesystem::path run = folder.Path();
    const std::string program =
        "\"" + std::string(ZUV_PROGRAM) + "\" --data \"" + ZUV_DATA_DIR + "\"";
    std::ofstream(run / "run.sh")
        << WindowScriptStart("--seed 2 --scale 1 --max-retraces 400 --record rec/") << "sleep 0.8\n"
        << "xdotool key --window \"$win\" alt+Pause\n"
        << "sleep 0.4\n"
        << "xprop -id \"$win\" _NET_WM_NAME > title.txt\n"
        << "ls rec | grep -c png > paused1.txt\n"
        << "sleep 0.6\n"
        << "ls rec | grep -c png > paused2.txt\n"
        << "xdotool key --window \"$win\" x period\n"
        << "sleep 0.4\n"
        << "ls rec | grep -c png > stepped.txt\n"
        << "xdotool key --window \"$win\" alt+Pause\n"
        << "sleep 0.3\n"
        << "xprop -id \"$win\" _NET_WM_NAME > title2.txt\n"
        << "wait $pid\n"
        << "echo $? > status.txt\n"
        << "start=$(date +%s%N)\n"
        << program << " --start-at 0:20.00 --max-retraces 1500 --exit > out2.txt 2>> err.txt\n"
        << "echo $? $(( ($(date +%s%N) - start) / 1000000 )) > startat.txt\n";
    const std::string why = RunInVirtualDisplay(run);
    EXPECT_EQ(ReadText(run / "status.txt"), "124\n") << why;
    // The title as the window manager reads it (UTF-8).
    if (OnPath("xprop")) {
        EXPECT_NE(ReadText(run / "title.txt").find("\"zuv-intro - paused\""), std::string::npos)
            << why;
        EXPECT_NE(ReadText(run / "title2.txt").find("\"zuv-intro\""), std::string::npos) << why;
    }
    const int paused = std::atoi(ReadText(run / "paused1.txt").c_str());
    EXPECT_GT(paused, 10) << why;
    EXPECT_EQ(std::atoi(ReadText(run / "paused2.txt").c_str()), paused) << why;
    EXPECT_EQ(std::atoi(ReadText(run / "stepped.txt").c_str()), paused + 1) << why;
    // The x typed while paused never reached the intro: scene one went on to the limit.
    EXPECT_TRUE(std::filesystem::exists(run / "rec" / "000400.png")) << why;
    // 0:20.00 is retrace 1402: 98 retraces live (1.4 s) to the limit, well within 10 s.
    std::istringstream startAt(ReadText(run / "startat.txt"));
    int status = 0, ms = 0;
    startAt >> status >> ms;
    EXPECT_EQ(status, 124) << why;
    EXPECT_LT(ms, 10000) << why;
    EXPECT_GT(ms, 1000) << why;
}

// Alt+Down and Alt+Up set the speaker's volume and Alt+M mutes it, said in the title; none of
// them reaches the intro (the saved run holds no key) and the recorded sound is the run's own.
TEST(WindowRun, VolumeKeysAreTheSpeakersAlone) {
    if (const char* tool = MissingTool({"xvfb-run", "xdotool", "xprop"})) {
        GTEST_SKIP() << tool << " is not installed (scripts/setup.sh)";
    }
    DataFolder folder;
    const std::filesystem::path run = folder.Path();
    std::ofstream(run / "run.sh")
        << WindowScriptStart("--seed 3 --scale 1 --max-retraces 300 --save-keys run.keys")
        << "sleep 0.5\n"
        << "xdotool key --window \"$win\" alt+Down alt+Down\n"
        << "sleep 0.3\n"
        << "xprop -id \"$win\" _NET_WM_NAME > title1.txt\n"
        << "xdotool key --window \"$win\" alt+m\n"
        << "sleep 0.3\n"
        << "xprop -id \"$win\" _NET_WM_NAME > title2.txt\n"
        << "xdotool key --window \"$win\" alt+Up alt+Up\n"
        << "sleep 0.3\n"
        << "xprop -id \"$win\" _NET_WM_NAME > title3.txt\n"
        << "wait $pid\n"
        << "echo $? > status.txt\n";
    const std::string why = RunInVirtualDisplay(run);
    EXPECT_EQ(ReadText(run / "status.txt"), "124\n") << why;
    EXPECT_NE(ReadText(run / "title1.txt").find("\"zuv-intro - volume 80%\""), std::string::npos)
        << why;
    EXPECT_NE(ReadText(run / "title2.txt").find("\"zuv-intro - muted\""), std::string::npos) << why;
    EXPECT_NE(ReadText(run / "title3.txt").find("\"zuv-intro\""), std::string::npos) << why;
    EXPECT_NE(ReadText(run / "run.keys").find("keys \n"), std::string::npos)
        << ReadText(run / "run.keys") << why;
}

// While a seek replays the run (a day into one that never ends: no keys) the window answers: its
// title says where it goes, its close button and SIGTERM end the run at once, and a Ctrl+C in the
// terminal lands it there with its Ctrl-Break. A seek that the run's end comes before stands at
// the end, and says so.
TEST(WindowRun, AFarSeekAnswersAndOnePastTheEndStandsThere) {
    if (const char* tool = MissingTool({"xvfb-run", "xdotool", "xprop"})) {
        GTEST_SKIP() << tool << " is not installed (scripts/setup.sh)";
    }
    DataFolder folder;
    const std::filesystem::path run = folder.Path();
    // The program in the background with `options`, its window in $win (its title may say already
    // that it seeks), then `then`; its status and how long it took from there to its end.
    const auto start = [](const std::string& name, const std::string& options,
                          const std::string& then) {
        return "\"" + std::string(ZUV_PROGRAM) + "\" --data \"" + ZUV_DATA_DIR + "\" --scale 1 " +
               options + " > " + name + ".out 2> " + name +
               ".err &\npid=$!\n"
               "win=$(xdotool search --sync --onlyvisible --name '^zuv-intro' | head -n 1)\n"
               "sleep 1\nxprop -id \"$win\" _NET_WM_NAME > " +
               name + ".title\nfrom=$(date +%s%N)\n" + then +
               "\nwait $pid\necho $? $(( ($(date +%s%N) - from) / 1000000 )) > " + name +
               ".status\n";
    };
    std::ofstream(run / "run.sh")
        << "cd \"$(dirname \"$0\")\"\n"
        << start("closed", "--keys '' --start-at 1440:00", "xdotool windowclose \"$win\"")
        << start("interrupted", "--keys '' --start-at 1440:00", "kill -INT $pid")
        << start("terminated", "--keys '' --start-at 1440:00", "kill -TERM $pid")
        << start("ended", "--keys 40:Enter,200:Enter --start-at 1440:00",
                 "xdotool key --window \"$win\" x");
    const std::string why = RunInVirtualDisplay(run);
    const auto status = [&run](const std::string& name) {
        std::istringstream in(ReadText(run / (name + ".status")));
        int code = -1, ms = -1;
        in >> code >> ms;
        return std::pair<int, int>{code, ms};
    };
    EXPECT_NE(ReadText(run / "closed.title").find("\"zuv-intro - seeking 1440:00.00\""),
              std::string::npos)
        << why;
    EXPECT_EQ(status("closed").first, 255) << why;
    EXPECT_LT(status("closed").second, 1000) << why;
    // The Ctrl-Break lands the seek where it is: the scene fades out, then DOS's "^C".
    EXPECT_EQ(status("interrupted").first, 255) << why;
    EXPECT_LT(status("interrupted").second, 2000) << why;
    EXPECT_EQ(ReadText(run / "interrupted.out"), "^C\r\n") << why;
    EXPECT_EQ(status("terminated").first, 143) << why;
    EXPECT_LT(status("terminated").second, 1000) << why;
    EXPECT_NE(
        ReadText(run / "ended.title").find("\"zuv-intro - ended at 0:05.02, before 1440:00.00\""),
        std::string::npos)
        << ReadText(run / "ended.title") << why;
    EXPECT_NE(ReadText(run / "ended.err")
                  .find("the run ends at retrace 352 (0:05.02), before the seek's retrace 6055431 "
                        "(1440:00.00): it stands at its end"),
              std::string::npos)
        << why;
    EXPECT_EQ(status("ended").first, 0) << why;
}

// Ctrl+F3 and Ctrl+F2 seek 5 s (350 retraces) forward and back, and while paused Ctrl+F5 still
// saves screenshots, both of the one retrace the machine stands at: screenshots are named by the
// retrace shown.
TEST(WindowRun, SeekKeysAndScreenshotsWhilePaused) {
    if (const char* tool = MissingTool({"xvfb-run", "xdotool"})) {
        GTEST_SKIP() << tool << " is not installed (scripts/setup.sh)";
    }
    DataFolder folder;
    const std::filesystem::path run = folder.Path();
    std::ofstream(run / "run.sh") << WindowScriptStart("--seed 3 --scale 1 --max-retraces 3000")
                                  << "sleep 0.5\n"
                                  << "xdotool key --window \"$win\" ctrl+F3\n"
                                  << "sleep 0.3\n"
                                  << "xdotool key --window \"$win\" ctrl+F5\n"
                                  << "sleep 0.2\n"
                                  << "ls zuv-*.png | grep -v 4x3 > forward.txt\n"
                                  << "xdotool key --window \"$win\" ctrl+F2\n"
                                  << "sleep 0.3\n"
                                  << "xdotool key --window \"$win\" alt+Pause ctrl+F5\n"
                                  << "sleep 0.3\n"
                                  << "xdotool key --window \"$win\" ctrl+F5\n"
                                  << "sleep 0.3\n"
                                  << "xdotool windowclose \"$win\"\n"
                                  << "wait $pid\n"
                                  << "echo $? > status.txt\n";
    const std::string why = RunInVirtualDisplay(run);
    EXPECT_EQ(ReadText(run / "status.txt"), "255\n") << why;
    std::istringstream forwardNames(ReadText(run / "forward.txt"));
    std::string forward;
    forwardNames >> forward;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(run)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("zuv-", 0) == 0 && name.find("-4x3") == std::string::npos) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 3U) << why;
    const auto retraceOf = [](const std::string& name) { return std::atoi(name.c_str() + 4); };
    // After 0.5 s (about retrace 35) and a seek forward: past 385.
    EXPECT_GE(retraceOf(forward), 385) << forward << why;
    EXPECT_LT(retraceOf(forward), 600) << forward << why;
    // Back 350 from there; paused, both screenshots are of one retrace.
    const std::string paused = names[1];
    EXPECT_EQ(names[0], paused.substr(0, paused.size() - 4) + "-2.png") << why;
    EXPECT_EQ(names[2], forward) << why;
    EXPECT_LE(retraceOf(paused), retraceOf(forward) - 300) << why;
}

#endif  // ZUV_HAVE_WINDOW

}  // namespace
