// Perspective: a point of a plane at a depth, pulled towards a vanishing point.
#pragma once

#include <cstdint>

namespace vga {

// To the nearest integer, halves away from zero, stored as a 16-bit signed integer. Values beyond
// 16 bits lie outside what any caller passes; they saturate rather than wrap.
inline std::int16_t Round(double value) {
    if (!(value > -32768.5)) return -32768;  // also NaN
    if (value >= 32767.5) return 32767;
    // Truncation is exact here, and so is the fraction v - t: no library rounding involved.
    const auto truncated = static_cast<std::int32_t>(value);
    const double fraction = value - static_cast<double>(truncated);
    std::int32_t rounded = truncated;
    if (fraction >= 0.5) ++rounded;
    if (fraction <= -0.5) --rounded;
    return static_cast<std::int16_t>(rounded);
}

namespace detail {

inline std::int16_t ProjectAxis(std::int16_t point, std::int16_t centre, double depth) {
    // Each case on its own, as the original computed it; the rounding applies to the final sum.
    if (point < centre) {
        const auto d = static_cast<std::int16_t>(centre - point);
        return Round(static_cast<double>(centre) - static_cast<double>(d) / depth);
    }
    if (point > centre) {
        const auto d = static_cast<std::int16_t>(point - centre);
        return Round(static_cast<double>(centre) + static_cast<double>(d) / depth);
    }
    return centre;
}

}  // namespace detail

// screen = Round(centre + (point - centre) / depth) per axis; a point on the centre's axis stays
// there with no arithmetic. depth must be greater than 0. The original's reals carry a 40-bit
// significand; a double may round differently only where a sum lies within rounding error of a
// half.
inline void ProjectPoint(std::int16_t x, std::int16_t y, std::int16_t centreX, std::int16_t centreY,
                         double depth, std::int16_t& screenX, std::int16_t& screenY) {
    screenX = detail::ProjectAxis(x, centreX, depth);
    screenY = detail::ProjectAxis(y, centreY, depth);
}

}  // namespace vga
