// Perspective: a point of a plane at a depth, pulled towards a vanishing point.
#pragma once

#include <cstdint>

namespace vga {

// To the nearest integer, halves away from zero, stored as a 16-bit signed integer.
std::int16_t Round(double value);

// screen = Round(centre + (point - centre) / depth) per axis; a point on the centre's axis stays
// there with no arithmetic. depth must be greater than 0.
void ProjectPoint(std::int16_t x, std::int16_t y, std::int16_t centreX, std::int16_t centreY,
                  double depth, std::int16_t& screenX, std::int16_t& screenY);

}  // namespace vga
