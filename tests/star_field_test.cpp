// The star field: its random start, the erase-move-draw step per star and the layering below 64.
#include "scenes/star_field.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/vga_adapter.h"
#include "support/test_host.h"
#include "vga/pixels.h"

namespace {

using scenes::ScreenPoint;
using scenes::Star;
using testing_support::DataFolder;
using testing_support::Rig;

constexpr ScreenPoint kCentre{160, 100};
// A star parked here never comes near the screen at any depth.
constexpr Star kParked{-30000, -30000, 6.3};

class StarFieldTest : public ::testing::Test {
  protected:
    StarFieldTest() { scenes::Stars().fill(kParked); }

    std::uint8_t& At(int x, int y) { return vga::ScreenPage()[y * 320 + x]; }
    std::vector<std::uint8_t> Screen() {
        return std::vector<std::uint8_t>(vga::ScreenPage(), vga::ScreenPage() + vga::kVideoBytes);
    }
    // Star 1 alone on the field.
    Star& Only(Star star) {
        scenes::Stars()[0] = star;
        return scenes::Stars()[0];
    }

    DataFolder folder;
    Rig rig{folder.Path()};
};

TEST_F(StarFieldTest, InitStarsDrawsXYAndDepthInThatOrderAndInRange) {
    for (const std::uint16_t yRange : {240, 400}) {
        SCOPED_TRACE(yRange);
        platform::RandomSource replay = rig.machine->random;
        int minX = 1000, maxX = -1000, minY = 1000, maxY = -1000, minTenths = 100, maxTenths = 0;
        for (int round = 0; round < 200; ++round) {
            scenes::InitStars(yRange);
            for (const Star& star : scenes::Stars()) {
                ASSERT_EQ(star.x, static_cast<int>(replay.Next(520)) - 100);
                ASSERT_EQ(star.y, static_cast<int>(replay.Next(yRange)) - 100);
                const int tenths = static_cast<int>(replay.Next(63)) + 1;
                ASSERT_EQ(star.depth, tenths / 10.0);
                minX = std::min<int>(minX, star.x);
                maxX = std::max<int>(maxX, star.x);
                minY = std::min<int>(minY, star.y);
                maxY = std::max<int>(maxY, star.y);
                minTenths = std::min(minTenths, tenths);
                maxTenths = std::max(maxTenths, tenths);
            }
        }
        EXPECT_EQ(minX, -100);
        EXPECT_EQ(maxX, 419);
        EXPECT_EQ(minY, -100);
        EXPECT_EQ(maxY, yRange - 101);
        EXPECT_EQ(minTenths, 1);
        EXPECT_EQ(maxTenths, 63);
    }
}

TEST_F(StarFieldTest, OneStarShowsAll63DepthsThenRestarts) {
    // From depth 0.1 the next step restarts the star at 6.3, so 64 steps show 63, 62, ..., 1, 63.
    Star& star = Only({170, 100, 0.1});
    for (int frame = 0; frame < 64; ++frame) {
        scenes::StepStars(kCentre, kCentre, std::nullopt);
        const int tenths = frame == 63 ? 63 : 63 - frame;
        ASSERT_NEAR(star.depth, tenths / 10.0, 1e-9) << frame;
        const int x = static_cast<int>(std::lround(160 + 10 / star.depth));
        ASSERT_EQ(At(x, 100), tenths) << frame;  // colour index Round(depth * 10), never 0
        // The previous position was erased: the star is the only lit pixel.
        const auto screen = Screen();
        ASSERT_EQ(
            std::count_if(screen.begin(), screen.end(), [](std::uint8_t p) { return p != 0; }), 1)
            << frame;
    }
}

TEST_F(StarFieldTest, AStarAtDepthPointOneIsErasedThereAndDrawnAt63InTheSameFrame) {
    const Star& star = Only({165, 100, 0.1});
    At(210, 100) = 1;  // its depth-0.1 position: 160 + 5 / 0.1
    scenes::StepStars(kCentre, kCentre, std::nullopt);
    EXPECT_EQ(star.depth, 6.3);
    EXPECT_EQ(At(210, 100), 0);
    EXPECT_EQ(At(161, 100), 63);  // 160 + 5 / 6.3 = 160.8

    // The comparison is strict: from 0.2 the star comes to exactly 0.1 and shows there.
    const Star& next = Only({170, 100, 0.2});
    scenes::StepStars(kCentre, kCentre, std::nullopt);
    EXPECT_EQ(next.depth, 0.1);
    EXPECT_EQ(At(260, 100), 1);
}

TEST_F(StarFieldTest, PixelsOf64AndAboveAreNeitherErasedNorDrawnOver) {
    // At depth 1 the star is erased at (165, 100); at 0.9 it is drawn at 165.6 -> (166, 100).
    struct Case {
        std::uint8_t under;
        bool touched;
    };
    for (const Case c : {Case{0, true}, Case{1, true}, Case{63, true}, Case{64, false},
                         Case{200, false}, Case{255, false}}) {
        SCOPED_TRACE(static_cast<int>(c.under));
        const Star& star = Only({165, 100, 1.0});
        At(165, 100) = c.under;
        At(166, 100) = c.under;
        scenes::StepStars(kCentre, kCentre, std::nullopt);
        EXPECT_EQ(At(165, 100), c.touched ? 0 : c.under);
        EXPECT_EQ(At(166, 100), c.touched ? 9 : c.under);
        EXPECT_NEAR(star.depth, 0.9, 1e-9);  // the step happens all the same
    }
}

TEST_F(StarFieldTest, TheRowLimitLooksAtTheEraseRow) {
    // On the centre's column; at depth 1 the erase row is the star's own y.
    struct Case {
        std::int16_t y;
        std::optional<std::int16_t> maxStarY;
        bool restarts;
        int drawRow;  // -1: off the screen
    };
    const Case cases[] = {
        {140, 139, true, 106},   // 100 + 40 / 6.3
        {139, 139, false, 143},  // drawn below the limit once: 100 + 39 / 0.9
        {151, 150, true, 108},          {150, 150, false, 156},
        {199, std::nullopt, false, -1},  // no limit; 100 + 99 / 0.9 = 210
        {-50, 139, false, -1},           // rows above the centre are never limited
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        std::fill_n(vga::ScreenPage(), vga::kVideoBytes, std::uint8_t{0});
        const Star& star = Only({160, c.y, 1.0});
        const bool onScreen = c.y >= 0 && c.y <= 199;
        if (onScreen) At(160, c.y) = 5;
        scenes::StepStars(kCentre, kCentre, c.maxStarY);
        if (c.restarts) {
            EXPECT_EQ(star.depth, 6.3);
        } else {
            EXPECT_NEAR(star.depth, 0.9, 1e-9);
        }
        if (c.drawRow >= 0) {
            EXPECT_EQ(At(160, c.drawRow), c.restarts ? 63 : 9);
        }
        if (onScreen) {
            EXPECT_EQ(At(160, c.y), 0);  // erased either way
        }
        const auto screen = Screen();
        EXPECT_EQ(
            std::count_if(screen.begin(), screen.end(), [](std::uint8_t p) { return p != 0; }),
            c.drawRow >= 0 ? 1 : 0);
    }
}

TEST_F(StarFieldTest, PositionsOffTheScreenAreNeitherReadNorWritten) {
    // A star on the centre stays exactly there at any depth, so these land just off each edge
    // (where a byte number alone would fall on the page: (-1, 0) is byte -1, (320, 199) is 64000).
    const ScreenPoint edges[] = {{-1, 0},   {-1, 50},  {320, 50}, {320, 199},  {50, -1},
                                 {319, -1}, {50, 200}, {0, 200},  {-300, -300}};
    std::vector<std::uint8_t> before(vga::kVideoBytes, 7);
    std::copy(before.begin(), before.end(), vga::ScreenPage());
    for (const ScreenPoint& p : edges) {
        SCOPED_TRACE(testing::Message() << p.x << ", " << p.y);
        Only({p.x, p.y, 3.0});
        scenes::StepStars(p, p, std::nullopt);
        ASSERT_EQ(Screen(), before);
    }
}

TEST_F(StarFieldTest, AFixedCentreRepeatsEvery63Frames) {
    scenes::InitStars(240);
    // The first pass from a random depth may restart one step early; after it every star cycles
    // exactly from 6.3.
    for (int frame = 0; frame < 64; ++frame) scenes::StepStars(kCentre, kCentre, std::nullopt);
    const auto screen = Screen();
    const auto stars = scenes::Stars();
    for (int frame = 0; frame < 63; ++frame) {
        scenes::StepStars(kCentre, kCentre, std::nullopt);
        if (frame < 62) {
            ASSERT_NE(Screen(), screen) << frame;
        }
    }
    EXPECT_EQ(Screen(), screen);
    for (int i = 0; i < scenes::kStarCount; ++i)
        EXPECT_EQ(scenes::Stars()[i].depth, stars[i].depth) << i;
    // Stars draw only in their own colours: 1 to 63.
    EXPECT_TRUE(std::all_of(screen.begin(), screen.end(), [](std::uint8_t p) { return p < 64; }));
    EXPECT_GT(std::count_if(screen.begin(), screen.end(), [](std::uint8_t p) { return p != 0; }),
              20);
}

TEST_F(StarFieldTest, TheFirstStepErasesAtThePreviousCentreAlthoughNothingWasDrawn) {
    // About (100, 100) at depth 2 the star's erase position is (150, 100); it is drawn about the
    // current centre (160, 100) at 1.9: 160 + 40 / 1.9 = 181.05.
    Only({200, 100, 2.0});
    At(150, 100) = 40;
    scenes::StepStars({100, 100}, kCentre, std::nullopt);
    EXPECT_EQ(At(150, 100), 0);
    EXPECT_EQ(At(181, 100), 19);
}

}  // namespace
