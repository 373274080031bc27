// Perspective: a point of a plane at a depth, pulled towards a vanishing point.
#include "vga/projection.h"

#include <cmath>

namespace vga {

std::int16_t Round(double value) {
    // std::round rounds halves away from zero. The original's reals carry a 40-bit significand;
    // a double may round differently only where a sum lies within rounding error of a half.
    // Values beyond 16 bits lie outside what any caller passes; they saturate rather than wrap.
    const double rounded = std::round(value);
    if (!(rounded >= -32768.0)) return rounded > 0 ? 32767 : -32768;  // also NaN
    if (rounded > 32767.0) return 32767;
    return static_cast<std::int16_t>(rounded);
}

namespace {

std::int16_t ProjectAxis(std::int16_t point, std::int16_t centre, double depth) {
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

}  // namespace

void ProjectPoint(std::int16_t x, std::int16_t y, std::int16_t centreX, std::int16_t centreY,
                  double depth, std::int16_t& screenX, std::int16_t& screenY) {
    screenX = ProjectAxis(x, centreX, depth);
    screenY = ProjectAxis(y, centreY, depth);
}

}  // namespace vga
