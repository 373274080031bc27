// Scene two's flight path "qom1.zuv": the curve the star field's vanishing point flies along.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mkdata {

// The file is a plain run of records, no header: x then y, each a little-endian int16, in screen
// coordinates (x right, y down). The scene reads three records per frame and keeps the third, so
// its 2605 points are records 3, 6, ..., 7815 (counted from 1) and the records between hold the
// same curve at three times the rate.
inline constexpr int kFlightRecords = 7815;
inline constexpr int kFlightRecordsPerPoint = 3;
inline constexpr int kFlightPoints = kFlightRecords / kFlightRecordsPerPoint;
inline constexpr std::size_t kFlightRecordBytes = 4;
inline constexpr std::size_t kFlightFileBytes = kFlightRecords * kFlightRecordBytes;

// Where the curve stays: nearly the whole screen, so the stars stream out from near every edge in
// turn and fill the corners too.
inline constexpr int kFlightMinX = 10;
inline constexpr int kFlightMaxX = 310;
inline constexpr int kFlightMinY = 12;
inline constexpr int kFlightMaxY = 178;

// Scene two's flight path "qom1.zuv": 7815 records of 4 bytes. One closed loop of long, smooth
// sweeps that reach every edge of the screen, none like the one before, so the scene's loop of
// 2605 points runs on from its last point to its first without a jump. Integer arithmetic
// throughout: the same bytes from every compiler and every floating-point setting.
std::vector<std::uint8_t> MakeFlightPath();

}  // namespace mkdata
