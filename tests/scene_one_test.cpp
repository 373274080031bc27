// Scene one: its bars, centre, levels, caption events and wipe frame by frame, and the whole scene
// with its fade-out over the built data.
#include "scenes/scene_one.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "driver_file.h"
#include "music/driver.h"
#include "platform/heap.h"
#include "platform/keyboard.h"
#include "platform/vga_adapter.h"
#include "scenes/scene_state.h"
#include "scenes/star_field.h"
#include "support/test_host.h"
#include "vga/font.h"
#include "vga/palette.h"
#include "vga/pixels.h"

namespace {

using scenes::SceneOneFrame;
using scenes::SceneOneState;
using testing_support::DataFolder;
using testing_support::Rig;

// A screen of this colour (64 or more) takes no star, so only the bars and the wipe change it.
constexpr std::uint8_t kPicture = 200;
constexpr std::uint8_t kGlyph = 150;
constexpr int kWidth = 16;

std::vector<std::uint8_t> SolidFont() {
    std::vector<std::uint8_t> file(2 + vga::kGlyphCount * kWidth * 20, kGlyph);
    file[0] = kWidth;
    file[1] = 20;
    return file;
}

// Frames of the scene on a screen of kPicture, with the fixture font loaded, a back buffer, and the
// stars parked far off the screen.
class SceneOneFrameTest : public ::testing::Test {
  protected:
    SceneOneFrameTest() {
        folder.Write("QOM2.zuv", SolidFont());
        folder.Write("qom3.zuv", mkdata::MakeDriverFile());
        EXPECT_EQ(rig.Run([] {
            vga::BackBuffer() = platform::GetMem(vga::kBackBufferBytes, {0, 0});
            vga::LoadFont("QOM2.zuv");
        }),
                  -1);
        scenes::Stars().fill(scenes::Star{-30000, -30000, 6.3});
        std::memset(vga::ScreenPage(), kPicture, vga::kVideoBytes);
    }
    static std::uint8_t At(int x, int y) { return vga::ScreenPage()[y * 320 + x]; }
    static std::uint8_t& Buffer(int x, int y) { return vga::BackBuffer()[y * 320 + x]; }
    // The runs of row y that are not kPicture, as (first, last, colour) with one colour each.
    static std::vector<std::array<int, 3>> Runs(int y) {
        std::vector<std::array<int, 3>> runs;
        for (int x = 0; x < 320; ++x) {
            const int c = At(x, y);
            if (c == kPicture) continue;
            if (!runs.empty() && runs.back()[1] == x - 1 && runs.back()[2] == c) {
                runs.back()[1] = x;
            } else {
                runs.push_back({x, x, c});
            }
        }
        return runs;
    }
    void Frame(int maxStarY = 139) {
        ASSERT_EQ(rig.Run([&] { SceneOneFrame(state, static_cast<std::int16_t>(maxStarY)); }), -1);
    }

    DataFolder folder;
    Rig rig{folder.Path()};
    SceneOneState state;
};

TEST_F(SceneOneFrameTest, TheFirstFrameErasesLevelZeroBarsAboutTheCentre161AndWipesRow161) {
    // Previous levels 0, current levels 64: the erasure (about 161, 100) stays alone on row 119,
    // the bars (about 160, 100) go to row 150.
    scenes::Levels().current.fill(64);
    Frame();
    using Runs3 = std::vector<std::array<int, 3>>;
    EXPECT_EQ(Runs(119), (Runs3{{142, 149, 0}, {151, 159, 0}, {161, 178, 0}}));
    EXPECT_EQ(Runs(150), (Runs3{{110, 130, 64}, {135, 155, 64}, {160, 180, 64}, {185, 205, 64}}));
    // Frame 0 is a caption event: caption 1 is in the back buffer and the wipe's first row, 161,
    // is on the screen (columns 1-319 from back buffer row 160, which the event cleared).
    EXPECT_EQ(Runs(161), (Runs3{{1, 319, 0}}));
    for (int y = 0; y < 200; ++y) {
        if (y != 119 && y != 150 && y != 161) {
            ASSERT_TRUE(Runs(y).empty()) << y;
        }
    }
    EXPECT_EQ(Buffer(136, 162), kGlyph);  // "Hi" at x = 135
    EXPECT_EQ(Buffer(135, 162), 0);
    EXPECT_EQ(state.captionIndex, 1);
    EXPECT_EQ(state.captionTimer, 1);
    EXPECT_EQ(state.wipeRow, 163);
    EXPECT_EQ(state.wipeStep, 2);
    EXPECT_EQ(state.centreX, 159);
    // The levels were sampled after drawing: the previous ones are the current ones of before.
    EXPECT_EQ(scenes::Levels().previous, (std::array<std::uint16_t, 4>{64, 64, 64, 64}));
    EXPECT_EQ(scenes::Levels().current, (std::array<std::uint16_t, 4>{0, 0, 0, 0}));
}

TEST_F(SceneOneFrameTest, ABarsRowWidthAndColourFollowItsLevel) {
    struct Case {
        std::uint16_t level;
        int row;
        int first;
        int last;
        int colour;
    };
    // Bar 1 about (160, 100); the erasure of the same level about 161 ends one pixel further right.
    const Case cases[] = {
        {0, 119, 141, 148, 128}, {32, 128, 132, 143, 96},  {64, 150, 110, 130, 64},
        {65, 150, 110, 130, 64}, {200, 150, 110, 130, 64}, {65535, 150, 110, 130, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        std::memset(vga::ScreenPage(), kPicture, vga::kVideoBytes);
        state = SceneOneState{};
        state.captionTimer = 1;  // no caption event, no wipe
        scenes::Levels().previous.fill(c.level);
        scenes::Levels().current.fill(c.level);
        Frame();
        const auto runs = Runs(c.row);
        ASSERT_FALSE(runs.empty());
        EXPECT_EQ(runs[0], (std::array<int, 3>{c.first, c.last, c.colour}));
        EXPECT_EQ(At(c.last + 1, c.row), 0);
    }
}

TEST_F(SceneOneFrameTest, BarsShowTheLevelsSampledAtTheEndOfTheFrameBefore) {
    ASSERT_EQ(rig.Run([] {
        music::LoadMusicDriver("qom3.zuv");
        music::InitMusicDriver();
    }),
              -1);
    std::uint8_t* status = music::Driver().MusicDriver + mkdata::kStatusBlockOffset;
    const auto setLevels = [status](std::array<std::uint16_t, 4> levels) {
        for (int c = 0; c < 4; ++c) {
            status[(6 + c) * 2] = static_cast<std::uint8_t>(levels[c]);
            status[(6 + c) * 2 + 1] = 0;
        }
    };
    setLevels({10, 20, 30, 40});
    Frame();
    EXPECT_EQ(scenes::Levels().previous, (std::array<std::uint16_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(scenes::Levels().current, (std::array<std::uint16_t, 4>{10, 20, 30, 40}));
    EXPECT_TRUE(Runs(131).empty());
    setLevels({5, 6, 7, 8});
    Frame();
    EXPECT_EQ(scenes::Levels().previous, (std::array<std::uint16_t, 4>{10, 20, 30, 40}));
    EXPECT_EQ(scenes::Levels().current, (std::array<std::uint16_t, 4>{5, 6, 7, 8}));
    // Bar 4 at level 40: depth 3.2, row 131, colour 88, drawn in the second frame.
    const auto runs = Runs(131);
    ASSERT_EQ(runs.size(), 1U);
    EXPECT_EQ(runs[0][2], 88);
    ASSERT_EQ(rig.Run([] { music::FreeMusicDriver(); }), -1);
}

TEST_F(SceneOneFrameTest, TheCentreTurnsInTheFrameAfterItReachesMinusOneOr321) {
    struct Case {
        std::int16_t centreX;
        std::int8_t speed;
        std::int16_t nextX;
        std::int8_t nextSpeed;
    };
    const Case cases[] = {
        {160, -1, 159, -1}, {0, -1, -1, -1},   {-1, -1, 0, 1},
        {320, 1, 321, 1},   {321, 1, 320, -1}, {1, 1, 2, 1},
    };
    for (const Case& c : cases) {
        state.centreX = c.centreX;
        state.speed = c.speed;
        Frame();
        EXPECT_EQ(state.centreX, c.nextX) << c.centreX << " " << int{c.speed};
        EXPECT_EQ(state.speed, c.nextSpeed) << c.centreX << " " << int{c.speed};
    }
    // A whole sweep from the start covers -1 to 321.
    state = SceneOneState{};
    int lowest = 1000;
    int highest = -1000;
    for (int frame = 0; frame < 700; ++frame) {
        Frame();
        lowest = std::min<int>(lowest, state.centreX);
        highest = std::max<int>(highest, state.centreX);
    }
    EXPECT_EQ(lowest, -1);
    EXPECT_EQ(highest, 321);
}

TEST_F(SceneOneFrameTest, TheWipeCopiesOddRowsDownThenEvenRowsUpEachOnce) {
    // After every frame the rows the wipe copied (column 1 now shows the cleared back buffer) are
    // noted and painted over again, so a second copy of a row would show.
    std::vector<std::pair<int, int>> copies;  // (frame, row)
    for (int frame = 0; frame <= 100; ++frame) {
        Frame();
        for (int y = 150; y < 200; ++y) {
            if (At(1, y) == kPicture) continue;
            copies.emplace_back(frame, y);
            if (y == 163) {
                // The row shows back-buffer row 162 moved one pixel right; column 0 is not touched.
                for (int x = 1; x < 320; ++x) ASSERT_EQ(At(x, y), Buffer(x - 1, y - 1)) << x;
                EXPECT_EQ(At(0, y), kPicture);
            }
            std::memset(vga::ScreenPage() + y * 320, kPicture, 320);
        }
        if (frame == 19) {  // the downward pass ends past row 199 and turns at row 200
            EXPECT_EQ(state.wipeRow, 200);
            EXPECT_EQ(state.wipeStep, -2);
        }
        if (frame == 39) {  // the upward pass has reached row 160 and the wipe rests
            EXPECT_EQ(state.wipeRow, 2);
            EXPECT_EQ(state.wipeStep, 0);
        }
    }
    std::vector<std::pair<int, int>> expected;
    for (int i = 0; i < 20; ++i) expected.emplace_back(i, 161 + 2 * i);  // frame 20: row 200
    for (int i = 0; i < 19; ++i) expected.emplace_back(21 + i, 198 - 2 * i);
    expected.emplace_back(100, 161);  // the next caption event
    EXPECT_EQ(copies, expected);
}

TEST_F(SceneOneFrameTest, CaptionNumbersBeyond33WipeTheCaptionAreaBlack) {
    struct Case {
        std::uint8_t before;
        std::uint8_t shown;
        bool drawn;
    };
    const Case cases[] = {{32, 33, true}, {33, 34, false}, {254, 255, false}, {255, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.before});
        state = SceneOneState{};
        state.captionIndex = c.before;
        std::memset(vga::BackBuffer() + 51200, 77, 12800);
        std::memset(vga::ScreenPage(), kPicture, vga::kVideoBytes);
        bool glyphSeen = false;
        for (int frame = 0; frame < 40; ++frame) {
            Frame();
            for (int y = 161; y < 200; ++y) {
                for (int x = 1; x < 320; ++x) {
                    const std::uint8_t p = At(x, y);
                    ASSERT_TRUE(p == kPicture || p == 0 || p == kGlyph) << x << "," << y;
                    glyphSeen = glyphSeen || p == kGlyph;
                }
            }
        }
        EXPECT_EQ(state.captionIndex, c.shown);
        EXPECT_EQ(glyphSeen, c.drawn);
        // The wipe reached every row of the caption area, and nothing above it.
        for (int y = 161; y < 200; ++y) EXPECT_NE(At(1, y), kPicture) << y;
        EXPECT_EQ(At(1, 160), kPicture);
    }
}

// The whole scene over the built data, with a machine as the intro leaves it before scene one.
class SceneOneRunTest : public ::testing::Test {
  protected:
    SceneOneRunTest() { folder.CopyBuiltData(); }

    int RunScene() {
        return rig.Run([this] {
            vga::BackBuffer() = platform::GetMem(vga::kBackBufferBytes, {0, 0});
            music::LoadMusicDriver("qom3.zuv");
            music::InitMusicDriver();
            music::StartMusicDriver();
            vga::SetVideoMode(vga::kModeGraphics);
            scenes::SceneOne();
            blocksAfter = rig.machine->heap.Blocks();
            while (platform::KeyPressed()) keysAfter.push_back(platform::ReadKey());
        });
    }
    std::uint16_t Volume() const {
        const std::uint8_t* word = music::Driver().MusicDriver + mkdata::kStatusBlockOffset + 10;
        return static_cast<std::uint16_t>(word[0] | (word[1] << 8));
    }

    DataFolder folder;
    Rig rig{folder.Path()};
    std::size_t blocksAfter = 0;
    std::vector<std::uint8_t> keysAfter;  // the keys still waiting when the scene returned
};

TEST_F(SceneOneRunTest, TheFadeTakes64FramesAndLeavesTheKeysWaiting) {
    // Frame f ends at retrace f + 1; the key at retrace 150 ends the loop after frame 149, and the
    // fade's frames end at retraces 151 to 214. The second key falls into the fade.
    constexpr std::uint64_t kKey = 150;
    rig.host.PressAt(kKey, {13, 0x1C});
    rig.host.PressAt(kKey + 10, {'x', 0x2D});
    std::vector<std::uint16_t> volumes;
    std::vector<vga::Palette> dacs;
    rig.host.onRetrace = [&](std::uint64_t) {
        volumes.push_back(Volume());
        dacs.push_back(rig.machine->vga.Dac());
    };
    ASSERT_EQ(RunScene(), -1) << rig.host.console;
    ASSERT_EQ(volumes.size(), kKey + 64);
    const vga::Palette& picture = vga::SavedPalette();
    // The picture's colours, unchanged until the fade, which scales them by 64/64 to 1/64.
    EXPECT_EQ(dacs[kKey - 1], picture);
    EXPECT_EQ(volumes[kKey - 1], 64);  // the driver's own volume: the scene sets none before
    for (int j = 1; j <= 64; ++j) {
        const std::size_t at = kKey - 1 + static_cast<std::size_t>(j);
        const int level = 65 - j;
        ASSERT_EQ(volumes[at], level) << j;
        for (std::size_t i = 0; i < 768; i += 97) {
            ASSERT_EQ(dacs[at][i], picture[i] * level / 64) << j << " " << i;
        }
    }
    for (const std::uint8_t c : rig.machine->vga.Dac()) ASSERT_EQ(c, 0);
    // The tune was stopped and unloaded after the last fade frame, the font given back: only the
    // back buffer and the driver block are left.
    const auto driverCalls = rig.host.EventsOf("driver");
    ASSERT_GE(driverCalls.size(), 2U);
    EXPECT_NE(driverCalls[driverCalls.size() - 2].fields.find("\"entry\":4"), std::string::npos);
    EXPECT_NE(driverCalls.back().fields.find("\"entry\":5"), std::string::npos);
    EXPECT_EQ(driverCalls.back().retrace, kKey + 64);
    EXPECT_EQ(blocksAfter, 2U);
    EXPECT_EQ(keysAfter, (std::vector<std::uint8_t>{13, 'x'}));
}

TEST_F(SceneOneRunTest, StarsNeverDrawOverThePictureTheBarsOrTheCaptions) {
    // Everything but the stars has colours of 64 or more (the sky and the erased spans are 0), so
    // from one frame to the next no pixel may go from 64 or more to a star's colour 1-63.
    rig.host.PressAt(260, {13, 0x1C});
    std::vector<std::uint8_t> before(vga::kVideoBytes, 0);
    int starPixels = 0;
    rig.host.onRetrace = [&](std::uint64_t retrace) {
        const std::uint8_t* screen = rig.machine->vga.VideoMemory().data();
        for (int i = 0; i < vga::kVideoBytes; ++i) {
            if (before[i] >= 64 && screen[i] >= 1 && screen[i] <= 63) {
                ADD_FAILURE() << "retrace " << retrace << " pixel " << i % 320 << "," << i / 320;
                return;
            }
            starPixels += screen[i] >= 1 && screen[i] <= 63;
        }
        std::memcpy(before.data(), screen, before.size());
    };
    ASSERT_EQ(RunScene(), -1) << rig.host.console;
    EXPECT_GT(starPixels, 1000);  // the stars were there all along
}

}  // namespace
