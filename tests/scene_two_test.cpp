// Scene two: the path file, the set-up's colours, the meters row by row, the path loop, the fade.
#include "scenes/scene_two.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "driver_file.h"
#include "flight_path.h"
#include "music/driver.h"
#include "music/driver_format.h"
#include "platform/heap.h"
#include "platform/vga_adapter.h"
#include "scenes/scene_state.h"
#include "support/test_host.h"
#include "vga/palette.h"
#include "vga/pixels.h"

namespace {

using scenes::PathPoint;
using testing_support::DataFolder;
using testing_support::Rig;

constexpr platform::Key kEnter{13, 0x1C};
constexpr std::uint8_t kMark = 250;  // never in the test picture's image, never a star colour

// Scene two's picture for the tests: a palette whose entries 0-64 are not grey (so the ramp shows)
// and an image of colours 65-249 that differ from pixel to pixel along rows and columns.
std::vector<std::uint8_t> TestPicture() {
    std::vector<std::uint8_t> bytes(768 + 64000);
    for (int i = 0; i < 768; ++i) bytes[i] = static_cast<std::uint8_t>((i * 5 + i / 3 + 17) % 64);
    for (int p = 0; p < 64000; ++p) {
        bytes[768 + p] = static_cast<std::uint8_t>(65 + (p % 320 * 3 + p / 320 * 7) % 185);
    }
    return bytes;
}

std::vector<std::uint8_t> Records(int count) {
    std::vector<std::uint8_t> path = mkdata::MakeFlightPath();
    path.resize(static_cast<std::size_t>(count) * 4);
    return path;
}

PathPoint RecordAt(const std::vector<std::uint8_t>& file, int record) {  // counted from 1
    const std::size_t at = static_cast<std::size_t>(record - 1) * 4;
    return {static_cast<std::int16_t>(file[at] | (file[at + 1] << 8)),
            static_cast<std::int16_t>(file[at + 2] | (file[at + 3] << 8))};
}

// What the intro has done when it calls the scene: back buffer, driver loaded and started, mode
// 13h.
void BeforeSceneTwo() {
    vga::BackBuffer() = platform::GetMem(vga::kBackBufferBytes, {0, 0});
    music::LoadMusicDriver("qom3.zuv");
    music::InitMusicDriver();
    music::StartMusicDriver();
    vga::SetVideoMode(vga::kModeGraphics);
}

// Runs the scene as the intro calls it; `extra` runs just before it. Returns the exit status, or
// -1.
int RunScene(Rig& rig, const std::function<void()>& extra = {}) {
    return rig.Run([&extra] {
        BeforeSceneTwo();
        if (extra) extra();
        scenes::SceneTwo();
    });
}

std::uint8_t* StatusWord(std::size_t word) {
    return music::Driver().MusicDriver + music::Driver().DriverEntryTable[6] + word * 2;
}
std::uint16_t Volume() {
    const std::uint8_t* w = StatusWord(music::kVolumeWord);
    return static_cast<std::uint16_t>(w[0] | (w[1] << 8));
}
void SetLevel(int channel, std::uint16_t level) {
    std::uint8_t* w = StatusWord(music::kFirstLevelWord + static_cast<std::size_t>(channel) - 1);
    w[0] = static_cast<std::uint8_t>(level & 0xFF);
    w[1] = static_cast<std::uint8_t>(level >> 8);
}

class SceneTwoTest : public ::testing::Test {
  protected:
    SceneTwoTest() {
        folder.Write("qom3.zuv", mkdata::MakeDriverFile());
        folder.Write("qom1.zuv", mkdata::MakeFlightPath());
        folder.Write("qom4.zuv", picture);
        // What the scene does frame by frame: here reading the disk takes no time.
        rig.machine->files.diskTimed = false;
    }

    std::uint8_t Screen(int x, int y) const { return rig.machine->vga.VideoMemory()[y * 320 + x]; }
    // What a copy puts at screen pixel (x, y): the picture one pixel up and left.
    std::uint8_t Source(int x, int y) const {
        return picture[static_cast<std::size_t>(768 + (y - 1) * 320 + x - 1)];
    }

    const std::vector<std::uint8_t> picture = TestPicture();
    DataFolder folder;
    Rig rig{folder.Path()};
};

TEST_F(SceneTwoTest, ThePathIsEveryThirdRecordAndAShortFileStopsAtItsLastRead) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> file;
        bool present;
        int status;
        std::string console;
    };
    std::vector<std::uint8_t> partial = Records(7815);
    partial.resize(partial.size() - 1);  // 7814 whole records and three bytes
    std::vector<std::uint8_t> longer = Records(7815);
    longer.insert(longer.end(), 40, 0xFF);  // never read
    const std::vector<Case> cases = {
        {"7815 records", Records(7815), true, -1, ""},
        {"longer", longer, true, -1, ""},
        {"7814 records", Records(7814), true, 100, "Runtime error 100 at 00C6:0099.\r\n"},
        {"a partial last record", partial, true, 100, "Runtime error 100 at 00C6:0099.\r\n"},
        {"7813 records", Records(7813), true, 100, "Runtime error 100 at 00C6:0066.\r\n"},
        {"7812 records", Records(7812), true, 100, "Runtime error 100 at 00C6:0047.\r\n"},
        {"empty", {}, true, 100, "Runtime error 100 at 00C6:0047.\r\n"},
        {"missing", {}, false, 2, "Runtime error 002 at 00C6:0019.\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DataFolder f;
        if (c.present) f.Write("QOM1.ZUV", c.file);
        Rig r(f.Path());
        static scenes::FlightPath path;
        path.fill({-1, -1});
        EXPECT_EQ(r.Run([] { scenes::LoadFlightPath(path); }), c.status);
        EXPECT_EQ(r.host.console, c.console);
        if (c.status == -1) {
            for (int k = 1; k <= scenes::kPathPoints; ++k) {
                const PathPoint expected = RecordAt(c.file, 3 * k);
                ASSERT_EQ(path[k - 1].x, expected.x) << k;
                ASSERT_EQ(path[k - 1].y, expected.y) << k;
            }
            EXPECT_EQ(r.machine->files.OpenCount(), 0);
        }
    }
}

TEST_F(SceneTwoTest, FileFailuresStopTheSceneBeforeItsColours) {
    struct Case {
        const char* what;
        const char* remove;
        std::vector<std::uint8_t> path;
        int status;
        std::string console;
    };
    const Case cases[] = {
        {"short path", "", Records(7814), 100, "Runtime error 100 at 00C6:0099.\r\n"},
        // The image is read before the palette, so the missing-picture message never shows.
        {"missing picture", "qom4.zuv", Records(7815), 2, "Runtime error 002 at 01A2:01B4.\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DataFolder f;
        f.Write("qom3.zuv", mkdata::MakeDriverFile());
        f.Write("qom1.zuv", c.path);
        f.Write("qom4.zuv", picture);
        if (*c.remove != 0) f.Remove(c.remove);
        Rig r(f.Path());
        EXPECT_EQ(RunScene(r), c.status);
        EXPECT_EQ(r.host.console, c.console);
        EXPECT_EQ(r.host.Count("dac_block"), 0U);
        EXPECT_EQ(r.machine->vga.Mode(), vga::kModeGraphics);
        EXPECT_EQ(r.machine->vga.Dac(), platform::VgaAdapter::DefaultGraphicsDac());
        const vga::Page buffer = vga::BackBuffer();
        EXPECT_TRUE(std::all_of(buffer, buffer + vga::kBackBufferBytes,
                                [](std::uint8_t p) { return p == 0; }));
    }
}

TEST_F(SceneTwoTest, TheSetUpLaysTheGreyRampOverThePicturesColours) {
    std::array<std::uint8_t, 768> firstFrame{};
    bool seen = false;
    rig.host.onRetrace = [&](std::uint64_t) {
        if (!seen) firstFrame = rig.machine->vga.Dac();
        seen = true;
    };
    rig.host.PressAt(3, kEnter);
    ASSERT_EQ(RunScene(rig, [] { vga::SetDacColor(11, 22, 33, 255); }), -1);
    ASSERT_TRUE(seen);
    const std::uint8_t entry255[] = {11, 22, 33};
    for (int i = 0; i < 256; ++i) {
        SCOPED_TRACE(i);
        for (int c = 0; c < 3; ++c) {
            const std::size_t at = static_cast<std::size_t>(i * 3 + c);
            const int expected = i <= 64   ? (64 - i) % 64  // entry 0 is given 64: black
                                 : i < 255 ? picture[at]    // the picture's colours
                                           : entry255[c];   // 255 is never set
            ASSERT_EQ(firstFrame[at], expected);
            ASSERT_EQ(vga::SavedPalette()[at], expected);
            ASSERT_EQ(scenes::ScenePalette()[at], picture[at]);
        }
    }
    // Faded to level 1 at the end: every entry black.
    EXPECT_EQ(rig.machine->vga.Dac(), (std::array<std::uint8_t, 768>{}));
    EXPECT_EQ(rig.machine->keyboard.QueuedKeys(), 1U);  // the key is left for the intro
}

TEST_F(SceneTwoTest, TheFadeTakes64FramesWithLevels64To1AndIgnoresKeys) {
    std::vector<int> volumes;
    std::vector<int> entryOne;  // the brightest grey, 63 scaled by the fade
    rig.host.onRetrace = [&](std::uint64_t) {
        volumes.push_back(Volume());
        entryOne.push_back(rig.machine->vga.Dac()[3]);
        // A key at the tenth frame's retrace, and one during the fade.
        if (volumes.size() == 10 || volumes.size() == 40) rig.machine->keyboard.Press(kEnter);
    };
    ASSERT_EQ(RunScene(rig, [] { music::SetMusicVolume(5); }), -1);  // the set-up turns it up
    ASSERT_GT(volumes.size(), 64U);
    const std::size_t frames = volumes.size() - 64;
    EXPECT_EQ(frames, 10U);  // the key came with the tenth frame's retrace
    for (std::size_t i = 0; i < volumes.size(); ++i) {
        SCOPED_TRACE(i);
        const int level = i < frames ? 64 : 64 - static_cast<int>(i - frames);
        EXPECT_EQ(volumes[i], level);
        EXPECT_EQ(entryOne[i], 63 * level / 64);
    }
    EXPECT_EQ(rig.machine->keyboard.QueuedKeys(), 2U);
}

TEST_F(SceneTwoTest, TheMetersStartFromSilenceWhateverSceneOneLeft) {
    // Levels of 30 kept from scene one would clear the meters' rows in the first frame.
    scenes::Levels().current.fill(30);
    rig.host.PressAt(1, kEnter);
    const auto markMeters = [this] {
        for (int y = 170; y < 200; ++y) {
            std::fill_n(rig.machine->vga.VideoMemory().begin() + y * 320 + 76, 168, kMark);
        }
    };
    ASSERT_EQ(RunScene(rig, markMeters), -1);
    for (int y = 170; y < 200; ++y) {
        for (int x = 76; x <= 243; ++x) ASSERT_EQ(Screen(x, y), kMark) << x << ", " << y;
    }
}

TEST_F(SceneTwoTest, SamplingKeepsEveryLevelEven) {
    ASSERT_EQ(rig.Run([] { music::LoadMusicDriver("qom3.zuv"); }), -1);
    struct Case {
        std::array<std::uint16_t, 4> words;
        std::array<std::uint16_t, 4> stored;
    };
    const Case cases[] = {
        {{7, 2, 0, 63}, {8, 2, 0, 64}},
        {{65, 1, 64, 65535}, {66, 2, 64, 0}},  // 16-bit: 65535 + 1 is 0
    };
    std::array<std::uint16_t, 4> before = scenes::Levels().current;
    for (const Case& c : cases) {
        for (int channel = 1; channel <= 4; ++channel) SetLevel(channel, c.words[channel - 1]);
        scenes::SampleChannelLevels();
        EXPECT_EQ(scenes::Levels().current, c.stored);
        EXPECT_EQ(scenes::Levels().previous, before);
        before = c.stored;
    }
}

// The meters, frame by frame, on a fake status block: the player is never prepared, so only the
// test writes the level words.
class MeterTest : public SceneTwoTest {
  protected:
    MeterTest() {
        EXPECT_EQ(rig.Run([] { music::LoadMusicDriver("qom3.zuv"); }), -1);
        rig.machine->vga.SetMode(vga::kModeGraphics);
        std::copy(picture.begin() + 768, picture.end(), buffer.begin());
        vga::BackBuffer() = buffer.data();
        path.fill({160, 100});
        scenes::Levels() = {};
    }
    ~MeterTest() override { vga::BackBuffer() = nullptr; }

    void Frame(std::array<std::uint16_t, 4> levels) {
        for (int channel = 1; channel <= 4; ++channel) SetLevel(channel, levels[channel - 1]);
        scenes::SceneTwoFrame(state, path);
    }

    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(vga::kBackBufferBytes);
    scenes::FlightPath path{};
    scenes::SceneTwoState state;
};

TEST_F(MeterTest, AMeterCopiesRisingRowsAndClearsFallingOnes) {
    struct Case {
        const char* what;
        std::vector<std::uint16_t> levels;  // channel 1, one per frame
        std::vector<int> copied;            // screen rows of the last frame
        std::vector<int> cleared;
    };
    const Case cases[] = {
        // Row 200 (level 0) lies off the screen; the row of the new level waits for the next frame.
        {"first level 10", {10}, {198, 196, 194, 192}, {}},
        {"staying at 10", {10, 10}, {190}, {}},
        {"rising 4 to 10", {4, 10}, {196, 194, 192}, {}},
        {"falling 10 to 4", {10, 4}, {}, {190, 192, 194}},
        {"falling 10 to 0", {10, 0}, {}, {190, 192, 194, 196, 198}},
        {"7 is taken as 8", {7}, {198, 196, 194}, {}},
        {"silent", {0, 0}, {}, {}},
        {"level 64 from silence",
         {64},
         {198, 196, 194, 192, 190, 188, 186, 184, 182, 180, 178, 176, 174, 172, 170, 168,
          166, 164, 162, 160, 158, 156, 154, 152, 150, 148, 146, 144, 142, 140, 138},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scenes::Levels() = {};
        for (std::size_t f = 0; f + 1 < c.levels.size(); ++f) Frame({c.levels[f], 0, 0, 0});
        for (int y = 120; y < 200; ++y) {
            for (int x = 60; x < 260; ++x) rig.machine->vga.VideoMemory()[y * 320 + x] = kMark;
        }
        Frame({c.levels.back(), 0, 0, 0});
        for (int y = 120; y < 200; ++y) {
            SCOPED_TRACE(y);
            const bool copied = std::count(c.copied.begin(), c.copied.end(), y) > 0;
            const bool cleared = std::count(c.cleared.begin(), c.cleared.end(), y) > 0;
            for (int x = 76; x <= 117; ++x) {
                const int expected = copied ? Source(x, y) : cleared ? 0 : kMark;
                ASSERT_EQ(Screen(x, y), expected) << x;
            }
            // The meter is 42 pixels wide; the silent meters beside it draw nothing.
            ASSERT_EQ(Screen(75, y), kMark);
            for (int x = 118; x < 260; ++x) ASSERT_EQ(Screen(x, y), kMark) << x;
        }
    }
}

TEST_F(MeterTest, EachChannelHasItsOwnMeter) {
    Frame({2, 4, 6, 8});
    const int lefts[] = {76, 118, 160, 202};
    for (int m = 0; m < 4; ++m) {
        SCOPED_TRACE(m);
        const int top = 198 - 2 * m;  // the row of the new level, channel m + 1 at 2 * (m + 1)
        for (int y = 190; y < 200; ++y) {
            for (int x = lefts[m]; x <= lefts[m] + 41; ++x) {
                const bool copied = y > top && y % 2 == 0;
                ASSERT_EQ(Screen(x, y), copied ? Source(x, y) : 0) << x << ", " << y;
            }
        }
    }
}

TEST_F(MeterTest, StarsNeverDrawOverTheMeters) {
    ASSERT_EQ(rig.Run([this] { scenes::LoadFlightPath(path); }), -1);
    scenes::InitStars(400);
    bool starInMeters = false;
    for (int f = 0; f < 300; ++f) {
        Frame({64, 64, 64, 64});
        for (int y = 136; y < 200; ++y) {
            for (int x = 76; x <= 243; ++x) {
                if (y % 2 == 0 && (f > 0 || y > 136)) {
                    ASSERT_EQ(Screen(x, y), Source(x, y)) << f << ": " << x << ", " << y;
                } else {
                    ASSERT_LT(Screen(x, y), 64) << f << ": " << x << ", " << y;
                    starInMeters = starInMeters || Screen(x, y) != 0;
                }
            }
        }
    }
    EXPECT_TRUE(starInMeters);  // stars did fly through the meters' rows in between
}

TEST_F(MeterTest, ThePathRunsFrom2605BackTo1) {
    scenes::Stars().fill({-30000, -30000, 6.3});
    scenes::Stars()[0] = {180, 120, 2.0};
    path[scenes::kPathPoints - 1] = {100, 50};
    path[0] = {200, 150};
    state.pathIndex = 2605;
    Frame({0, 0, 0, 0});
    EXPECT_EQ(state.pathIndex, 1);
    EXPECT_EQ(Screen(142, 87),
              19);  // drawn about point 2605 at 1.9: (100 + 80 / 1.9, 50 + 70 / 1.9)
    Frame({0, 0, 0, 0});
    EXPECT_EQ(state.pathIndex, 2);
    EXPECT_EQ(Screen(142, 87), 0);  // erased there by the frame of point 1
    EXPECT_EQ(Screen(189, 133),
              18);  // drawn about point 1 at 1.8: (200 - 20 / 1.8, 150 - 30 / 1.8)
}

TEST_F(SceneTwoTest, WithTheDriverSilentNoMeterPixelIsEverDrawn) {
    int frames = 0;
    int framesWithPictureColours = 0;
    bool stars = false;
    rig.host.onRetrace = [&](std::uint64_t) {
        ++frames;
        const auto& video = rig.machine->vga.VideoMemory();
        // Only the meters bring picture colours (65 and up) to the screen.
        if (std::any_of(video.begin(), video.end(), [](std::uint8_t p) { return p >= 64; })) {
            ++framesWithPictureColours;
        }
        stars =
            stars || std::any_of(video.begin(), video.end(), [](std::uint8_t p) { return p != 0; });
    };
    rig.host.PressAt(100, kEnter);
    ASSERT_EQ(RunScene(rig), -1);
    EXPECT_EQ(frames, 164);
    EXPECT_EQ(framesWithPictureColours, 0);
    EXPECT_TRUE(stars);
}

}  // namespace
