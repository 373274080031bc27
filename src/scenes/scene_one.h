// Scene one: the level bars, the sweeping star field and the captions over the first picture.
#pragma once

#include <cstdint>

namespace scenes {

// A caption event every 100 frames.
constexpr std::int16_t kCaptionPeriod = 100;

struct SceneOneState {
    std::int16_t centreX = 160;
    std::int16_t centreY = 100;
    std::int8_t speed = -1;
    std::uint8_t captionIndex = 0;
    std::int16_t captionTimer = 0;
    std::uint16_t wipeRow = 0;
    std::int8_t wipeStep = 0;
};

void SceneOne();
// One frame body (stars, bars, centre, levels, caption event, wipe); maxStarY is 139 in the frame
// loop and 150 in the fade-out.
void SceneOneFrame(SceneOneState& state, std::int16_t maxStarY);

}  // namespace scenes
