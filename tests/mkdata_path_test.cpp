// Tests of the flight path generator: size, bounds, smooth steps, a seamless loop, fixed bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "flight_path.h"

namespace {

struct Point {
    int x = 0;
    int y = 0;
};

int Int16At(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    return static_cast<std::int16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

// Record `n`, counted from 1 as the scene counts them.
Point Record(const std::vector<std::uint8_t>& path, int n) {
    const std::size_t offset = static_cast<std::size_t>(n - 1) * 4;
    return {Int16At(path, offset), Int16At(path, offset + 2)};
}

double Distance(Point a, Point b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// FNV-1a, 64 bits.
std::uint64_t Hash(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t h = 14695981039346656037ULL;
    for (std::uint8_t b : bytes) h = (h ^ b) * 1099511628211ULL;
    return h;
}

TEST(MkdataFlightPath, SizeBoundsAndSmoothSteps) {
    const std::vector<std::uint8_t> path = mkdata::MakeFlightPath();
    ASSERT_EQ(path.size(), 31260U);

    int minX = 1000, maxX = -1000, minY = 1000, maxY = -1000;
    double longestRecordStep = 0;
    for (int n = 1; n <= mkdata::kFlightRecords; ++n) {
        const Point p = Record(path, n);
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
        const int next = n == mkdata::kFlightRecords ? 1 : n + 1;
        longestRecordStep = std::max(longestRecordStep, Distance(p, Record(path, next)));
    }
    // Every record, kept or dropped, stays in the box, and the figure sweeps across most of the
    // screen rather than hovering in one place.
    EXPECT_GE(minX, mkdata::kFlightMinX);
    EXPECT_LE(maxX, mkdata::kFlightMaxX);
    EXPECT_GE(minY, mkdata::kFlightMinY);
    EXPECT_LE(maxY, mkdata::kFlightMaxY);
    EXPECT_GE(maxX - minX, 260);
    EXPECT_GE(maxY - minY, 130);
    EXPECT_LE(longestRecordStep, 1.5);

    // The centre spends a while in each ninth of the screen, the corners included, so the stars
    // stream out of every part of it in turn.
    int ninths[3][3] = {};
    for (int k = 1; k <= mkdata::kFlightPoints; ++k) {
        const Point p = Record(path, 3 * k);
        ++ninths[std::clamp(p.y * 3 / 200, 0, 2)][std::clamp(p.x * 3 / 320, 0, 2)];
    }
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            EXPECT_GE(ninths[row][column], 70) << "ninth " << column << "," << row;
        }
    }

    // The kept points (records 3, 6, ..., 7815) one frame apart: small steps, and the step from the
    // last back to the first no longer than the longest ordinary one, so the loop has no seam.
    double longestStep = 0;
    for (int k = 1; k < mkdata::kFlightPoints; ++k) {
        longestStep = std::max(longestStep, Distance(Record(path, 3 * k), Record(path, 3 * k + 3)));
    }
    EXPECT_GT(longestStep, 0.0);
    EXPECT_LE(longestStep, 3.0);
    EXPECT_LE(Distance(Record(path, mkdata::kFlightRecords), Record(path, 3)), longestStep);
}

TEST(MkdataFlightPath, SameBytesEveryRunAndCompiler) {
    const std::vector<std::uint8_t> path = mkdata::MakeFlightPath();
    EXPECT_EQ(path, mkdata::MakeFlightPath());
    // Pinned so that a compiler or library that computes the curve differently shows here. The
    // curve is integer arithmetic, so only a deliberate change to it moves this value.
    EXPECT_EQ(Hash(path), 0x854730E1C0D7F0ABULL);
}

}  // namespace
