// The flash check: made-up clips that strobe, fade or stand still, recordings read back, and the
// golden run itself against WCAG 2.3.1's thresholds.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <functional>

#include "capture/private/png.h"
#include "flash_check.h"
#include "screens.h"
#include "support/test_host.h"

namespace {

using testing_support::DataFolder;
using testing_support::ReadText;

// A clip: the screen at each retrace from 1 on.
struct Clip {
    int screens = 140;
    std::function<void(int retrace, hosts::IndexedImage& screen)> draw;
};

hosts::IndexedImage Blank(int width, int height) {
    hosts::IndexedImage screen;
    screen.width = width;
    screen.height = height;
    screen.pixels.assign(static_cast<std::size_t>(width) * height, 0);
    return screen;
}

void SetColour(hosts::IndexedImage& screen, int index, int r, int g, int b) {
    screen.rgb[static_cast<std::size_t>(index) * 3] = static_cast<std::uint8_t>(r);
    screen.rgb[static_cast<std::size_t>(index) * 3 + 1] = static_cast<std::uint8_t>(g);
    screen.rgb[static_cast<std::size_t>(index) * 3 + 2] = static_cast<std::uint8_t>(b);
}

void Fill(hosts::IndexedImage& screen, int x0, int y0, int w, int h, std::uint8_t index) {
    for (int y = y0; y < y0 + h; ++y) {
        for (int x = x0; x < x0 + w; ++x) {
            screen.pixels[static_cast<std::size_t>(y) * screen.width + x] = index;
        }
    }
}

// The whole screen in colour 1 on the retraces `on` says, black on the others.
Clip Alternating(std::function<bool(int)> on, int r, int g, int b) {
    return {140, [=](int retrace, hosts::IndexedImage& screen) {
                screen = Blank(320, 200);
                SetColour(screen, 1, r, g, b);
                if (on(retrace)) Fill(screen, 0, 0, 320, 200, 1);
            }};
}

// A white square of w x h mode 13h pixels at (x, y), on every other retrace of [from, to].
Clip StrobingSquare(int x, int y, int w, int h, int from = 1, int to = 140, int screens = 140) {
    return {screens, [=](int retrace, hosts::IndexedImage& screen) {
                screen = Blank(320, 200);
                SetColour(screen, 1, 255, 255, 255);
                if (retrace >= from && retrace <= to && retrace % 2 == 0)
                    Fill(screen, x, y, w, h, 1);
            }};
}

// White and saturated red quarters on black.
Clip Still() {
    return {140, [](int /*retrace*/, hosts::IndexedImage& screen) {
                screen = Blank(320, 200);
                SetColour(screen, 1, 255, 255, 255);
                SetColour(screen, 2, 255, 0, 0);
                Fill(screen, 0, 0, 160, 100, 1);
                Fill(screen, 160, 100, 160, 100, 2);
            }};
}

flash::FlashCheck Check(const Clip& clip) {
    flash::FlashCheck check;
    hosts::IndexedImage screen;
    for (int retrace = 1; retrace <= clip.screens; ++retrace) {
        clip.draw(retrace, screen);
        check.AddIndexed(static_cast<std::uint64_t>(retrace), screen.width, screen.height,
                         screen.pixels.data(), screen.rgb);
    }
    return check;
}

TEST(FlashCheck, CountsTheFlashesOfMadeUpClips) {
    // A fade of the whole screen through 64 DAC steps up and 64 down, as the intro's fades go.
    const Clip fade{350, [](int retrace, hosts::IndexedImage& screen) {
                        screen = Blank(320, 200);
                        const int step = retrace % 128 < 64 ? retrace % 128 : 127 - retrace % 128;
                        const int v = hosts::Widen6(static_cast<std::uint8_t>(step));
                        SetColour(screen, 0, v, v, v);
                    }};
    // The same picture (the top half white) as a mode 13h screen and as a text screen in turn.
    const Clip modes{140, [](int retrace, hosts::IndexedImage& screen) {
                         const int scale = retrace % 2 == 0 ? 1 : 2;
                         screen = Blank(retrace % 2 == 0 ? 320 : 720, 200 * scale);
                         SetColour(screen, 1, 255, 255, 255);
                         Fill(screen, 0, 0, screen.width, 100 * scale, 1);
                     }};
    // Black and white pixels of a text screen, each of them turning over at every retrace: a
    // pattern far finer than 0.1 degree.
    const Clip fine{140, [](int retrace, hosts::IndexedImage& screen) {
                        screen = Blank(720, 400);
                        SetColour(screen, 1, 255, 255, 255);
                        for (int y = 0; y < 400; ++y) {
                            for (int x = 0; x < 720; ++x) {
                                screen.pixels[static_cast<std::size_t>(y) * 720 + x] =
                                    static_cast<std::uint8_t>((x + y + retrace) % 2);
                            }
                        }
                    }};
    const struct {
        const char* name;
        Clip clip;
        int general;  // the worst second's transitions
        int red;
    } cases[] = {
        {"black and white at every retrace",
         Alternating([](int n) { return n % 2 == 0; }, 255, 255, 255), 71, 0},
        // 11 retraces each way: 3.2 flashes a second, seven transitions in some second.
        {"black and white, 11 retraces each",
         Alternating([](int n) { return n % 22 < 11; }, 255, 255, 255), 7, 0},
        {"black and white, 12 retraces each",
         Alternating([](int n) { return n % 24 < 12; }, 255, 255, 255), 6, 0},
        // Saturated red, bright enough for a general flash too.
        {"red and black at every retrace", Alternating([](int n) { return n % 2 == 0; }, 255, 0, 0),
         71, 71},
        // A dim red: a change of luminance of only 0.046, of the red measure of 69.
        {"dim red and black at every retrace",
         Alternating([](int n) { return n % 2 == 0; }, 128, 0, 0), 0, 71},
        // Not saturated: R / (R + G + B) is 0.69 in linear light.
        {"orange and black at every retrace",
         Alternating([](int n) { return n % 2 == 0; }, 255, 180, 0), 71, 0},
        {"a slow fade up and down", fade, 2, 0},
        {"a still picture", Still(), 0, 0},
        {"one picture in both video modes", modes, 0, 0},
        {"a fine pattern turning over", fine, 0, 0},
        // 48x30 pixels: 20 % of a 10-degree field; 64x36 pixels: 32 %.
        {"a strobing square of 20 % of a field", StrobingSquare(100, 80, 48, 30), 0, 0},
        {"a strobing square of 32 % of a field", StrobingSquare(100, 80, 64, 36), 71, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const flash::FlashCheck check = Check(c.clip);
        EXPECT_EQ(check.General().worst.transitions, c.general);
        EXPECT_EQ(check.Red().worst.transitions, c.red);
        EXPECT_EQ(check.General().Passed(), c.general <= 6);
        EXPECT_EQ(check.Red().Passed(), c.red <= 6);
        EXPECT_EQ(check.General().over.empty(), c.general <= 6);
    }
}

TEST(FlashCheck, SaysWhereAndWhenTheWorstIs) {
    // A square of 40 % of a field in the bottom right corner strobes from retrace 100 to 300.
    const flash::FlashCheck check = Check(StrobingSquare(240, 140, 80, 36, 100, 300, 500));
    const flash::TestResult& general = check.General();
    ASSERT_EQ(general.worst.transitions, 71);
    // The field holds the square (its 1600x1200 pixels at 1200,840 to 1600,1056).
    const flash::Region& field = general.worst.region;
    EXPECT_LE(field.x, 1200);
    EXPECT_GE(field.x + field.w, 1600);
    EXPECT_LE(field.y, 840);
    EXPECT_GE(field.y + field.h, 1056);
    EXPECT_GE(general.worst.first, 100U);
    EXPECT_LE(general.worst.last, 300U);
    EXPECT_EQ(general.worst.last - general.worst.first, 70U);
    // One span over the threshold: the strobe, within a second on either side.
    ASSERT_EQ(general.over.size(), 1U);
    EXPECT_LE(general.over[0].first, 100U);
    EXPECT_GE(general.over[0].first, flash::SecondStart(100));
    EXPECT_GE(general.over[0].last, 300U);
    EXPECT_LE(general.over[0].last, 371U);
    EXPECT_NEAR(general.largest.Percent(), 40.5, 1.5);
    EXPECT_EQ(check.Screens(), 500U);
}

TEST(FlashCheck, TheGoldenRunIsWithinTheThresholds) {
    flash::FlashCheck check;
    const int status = flash::CheckRun(
        "zuv-intro", {"--data", ZUV_DATA_DIR, "--seed", "1996", "--keys", "auto"}, check);
    ASSERT_EQ(status, 0);
    // Every screen a recording of it holds, the last 3 s of the goodbye too.
    EXPECT_EQ(check.FirstRetrace(), 1U);
    EXPECT_EQ(check.LastRetrace(), 6440U);
    EXPECT_EQ(check.Screens(), 6440U);
    EXPECT_TRUE(check.General().Passed()) << flash::Report(check);
    EXPECT_TRUE(check.Red().Passed()) << flash::Report(check);
}

std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

ToolRun RunTool(const DataFolder& work, const std::string& args) {
    const std::string out = (work.Path() / "out.txt").string();
    const std::string err = (work.Path() / "err.txt").string();
    const std::string command = "unset DISPLAY WAYLAND_DISPLAY; exec " + Quoted(ZUV_FLASHCHECK) +
                                " " + args + " >" + Quoted(out) + " 2>" + Quoted(err);
    const int status = std::system(("sh -c " + Quoted(command)).c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), ReadText(out),
            ReadText(err)};
}

// Writes a clip as `--record DIR/` does: DIR/000001.png on; `rgb`: as RGB PNGs instead.
void WriteClip(const Clip& clip, const std::filesystem::path& folder, bool rgb = false) {
    std::filesystem::create_directories(folder);
    hosts::IndexedImage screen;
    std::vector<std::uint8_t> pixels;
    for (int retrace = 1; retrace <= clip.screens; ++retrace) {
        clip.draw(retrace, screen);
        char name[16];
        std::snprintf(name, sizeof name, "%06d.png", retrace);
        std::string error;
        if (rgb) {
            hosts::ToRgb(screen, pixels);
            ASSERT_TRUE(hosts::WriteRgbPng((folder / name).string(), screen.width, screen.height,
                                           pixels, error))
                << error;
        } else {
            ASSERT_TRUE(hosts::WriteIndexedPng((folder / name).string(), screen, error)) << error;
        }
    }
}

TEST(FlashTool, ChecksARecordingFolder) {
    DataFolder work;
    const std::filesystem::path strobe = work.Path() / "strobe";
    const std::filesystem::path still = work.Path() / "still";
    WriteClip(Alternating([](int n) { return n % 2 == 0; }, 255, 255, 255), strobe);
    // As RGB PNGs, the way a 4:3 screenshot is written.
    WriteClip(Still(), still, true);
    const ToolRun failed = RunTool(work, "--frames " + Quoted(strobe.string()));
    EXPECT_EQ(failed.status, 1) << failed.err;
    EXPECT_NE(failed.out.find("general flash: FAIL\n  worst second: 35.5 flashes (71 "
                              "transitions) over a quarter of the field at 0,0 535x400"),
              std::string::npos)
        << failed.out;
    EXPECT_NE(failed.out.find("over the threshold: retraces 1-140"), std::string::npos)
        << failed.out;
    EXPECT_NE(failed.out.find("red flash: pass\n"), std::string::npos) << failed.out;
    const ToolRun passed = RunTool(work, "--frames " + Quoted(still.string()));
    EXPECT_EQ(passed.status, 0) << passed.err;
    EXPECT_NE(passed.out.find("general flash: pass\n  worst second: no flash"), std::string::npos)
        << passed.out;
}

TEST(FlashTool, RefusesWhatItCannotCheck) {
    DataFolder work;
    const std::filesystem::path frames = work.Path() / "frames";
    const auto reset = [&] {
        std::filesystem::remove_all(frames);
        WriteClip({3, [](int, hosts::IndexedImage& screen) { screen = Blank(320, 200); }}, frames);
    };
    const auto write = [&](const std::string& name, const std::string& bytes) {
        std::FILE* file = std::fopen((frames / name).c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    };
    const struct {
        const char* name;
        std::function<void()> spoil;
        std::string args;  // empty: --frames FRAMES
        int status;
        const char* said;
    } cases[] = {
        {"no such folder", [&] { std::filesystem::remove_all(frames); }, "", 66, "is not a folder"},
        {"no screens in it",
         [&] {
             std::filesystem::remove(frames / "000001.png");
             std::filesystem::remove(frames / "000002.png");
             std::filesystem::remove(frames / "000003.png");
         },
         "", 66, "no screens"},
        {"a gap", [&] { std::filesystem::remove(frames / "000002.png"); }, "", 65,
         "the screen of retrace 2 is missing"},
        {"two names of one retrace",
         [&] {
             std::filesystem::copy_file(frames / "000001.png", frames / "4.png");
             std::filesystem::copy_file(frames / "000001.png", frames / "0004.png");
         },
         "", 65, "two screens of retrace 4"},
        {"not a PNG", [&] { write("000002.png", "GIF89a and then some"); }, "", 65,
         "000002.png: not a PNG"},
        {"a PNG cut short",
         [&] {
             const std::string whole = ReadText((frames / "000002.png").string());
             write("000002.png", whole.substr(0, whole.size() / 2));
         },
         "", 65, "000002.png: "},
        {"a folder of a screen's name",
         [&] {
             std::filesystem::remove(frames / "000003.png");
             std::filesystem::create_directory(frames / "000003.png");
         },
         "", 65, "000003.png: not a file"},
        {"a screen too large",
         [&] {
             std::vector<std::uint8_t> rgb(4000 * 2 * 3, 0);
             std::string error;
             hosts::WriteRgbPng((frames / "000002.png").string(), 4000, 2, rgb, error);
         },
         "", 65, "larger than 2048x2048"},
        {"--frames and options", [] {}, "--frames x --seed 1", 64, "--frames takes one folder"},
        {"a bad option of the program's", [] {}, "--bogus", 64, "--bogus"},
        {"a run that does not end by itself", [] {},
         "--data " + Quoted(ZUV_DATA_DIR) + " --seed 1996 --keys auto --max-retraces 300", 2,
         "the run ended with status 124"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        c.spoil();
        const ToolRun run =
            RunTool(work, c.args.empty() ? "--frames " + Quoted(frames.string()) : c.args);
        EXPECT_EQ(run.status, c.status) << run.out;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    }
}

}  // namespace
