// The star field both scenes share: 80 stars streaming out of a vanishing point.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace scenes {

struct ScreenPoint {
    std::int16_t x = 0;
    std::int16_t y = 0;
};

struct Star {
    std::int16_t x = 0;  // in the plane; set once by InitStars
    std::int16_t y = 0;
    double depth = 0;  // 0.1 to 6.3
};

constexpr int kStarCount = 80;
using StarField = std::array<Star, kStarCount>;

StarField& Stars();

// For each star: x := R(520) - 100, y := R(yRange) - 100, depth := (R(63) + 1) / 10.
void InitStars(std::uint16_t yRange);
// Erases every star at its previous position, moves it 0.1 closer (resetting it to 6.3 below 0.1,
// or when its erase row lies below maxStarY) and draws it about the current centre, only ever over
// pixels below 64.
void StepStars(ScreenPoint previousCentre, ScreenPoint currentCentre,
               std::optional<std::int16_t> maxStarY);

}  // namespace scenes
