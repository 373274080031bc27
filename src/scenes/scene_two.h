// Scene two: the star field flying along the path over four level meters.
#pragma once

#include <array>
#include <cstdint>

#include "scenes/star_field.h"

namespace scenes {

constexpr int kPathPoints = 2605;

using PathPoint = ScreenPoint;
using FlightPath = std::array<PathPoint, kPathPoints>;  // point k (1-2605) is [k - 1]

struct SceneTwoState {
    std::uint16_t pathIndex = 1;
};

void SceneTwo();
// Reads points 1-2605 from records 3, 6, ..., 7815 of "qom1.zuv".
void LoadFlightPath(FlightPath& path);
// Scene two's sampling: odd levels are made even.
void SampleChannelLevels();
// One frame body: stars along the path, levels, meters, path step.
void SceneTwoFrame(SceneTwoState& state, const FlightPath& path);

}  // namespace scenes
