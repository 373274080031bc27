// Rounding halves away from zero and the projection of a point about a vanishing point.
#include "vga/projection.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(RoundTest, HalvesGoAwayFromZeroAndTheRangeIsSixteenBits) {
    struct Case {
        double value;
        std::int16_t rounded;
    };
    const Case cases[] = {
        {0.0, 0},
        {0.4999, 0},
        {0.5, 1},
        {-0.5, -1},
        {1.5, 2},
        {-1.5, -2},
        {2.5, 3},
        {-2.5, -3},
        {159.5, 160},
        {-0.4999, 0},
        {32767.4, 32767},
        {-32768.4, -32768},
        {1e9, 32767},
        {-1e9, -32768},
        {std::numeric_limits<double>::infinity(), 32767},
        {-std::numeric_limits<double>::infinity(), -32768},
    };
    for (const Case& c : cases) EXPECT_EQ(vga::Round(c.value), c.rounded) << c.value;
}

TEST(ProjectPointTest, Cases) {
    struct Case {
        std::int16_t x, y, centreX, centreY;
        double depth;
        std::int16_t screenX, screenY;
    };
    const Case cases[] = {
        // On the centre's axis: the centre's coordinate at any depth.
        {160, 100, 160, 100, 0.1, 160, 100},
        {160, 30, 160, 100, 6.3, 160, 89},
        {-7, 100, 50, 100, 0.3, -140, 100},
        // Depth 1: the point itself.
        {37, -12, 160, 100, 1.0, 37, -12},
        {400, 250, 160, 100, 1.0, 400, 250},
        {60, 200, 160, 100, 2.0, 110, 150},
        // One pixel either side of a positive centre: 160.5 rounds up, 159.5 rounds to 160.
        {161, 100, 160, 100, 2.0, 161, 100},
        {159, 100, 160, 100, 2.0, 160, 100},
        {160, 101, 160, 100, 2.0, 160, 101},
        {160, 99, 160, 100, 2.0, 160, 100},
        // A negative centre: -1.5 rounds to -2.
        {-2, 0, -1, 0, 2.0, -2, 0},
        {0, -2, 0, -1, 2.0, 0, -2},
        // Depth 0.1 multiplies the distance by ten.
        {170, 100, 160, 100, 0.1, 260, 100},
        {150, 95, 160, 100, 0.1, 60, 50},
        // A star's far end: offsets of the plane's extremes at depth 6.3.
        {-100, -100, 160, 100, 6.3, 119, 68},
        {419, 299, 160, 100, 6.3, 201, 132},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ") about (" << c.centreX
                                        << ", " << c.centreY << ") at " << c.depth);
        // Both results are written on every call, whatever they held.
        std::int16_t sx = 12345;
        std::int16_t sy = -12345;
        vga::ProjectPoint(c.x, c.y, c.centreX, c.centreY, c.depth, sx, sy);
        EXPECT_EQ(sx, c.screenX);
        EXPECT_EQ(sy, c.screenY);
    }
}

}  // namespace
