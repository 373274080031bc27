// Storage the two scenes share: the channel levels and the scene palette.
#pragma once

#include <array>
#include <cstdint>

#include "vga/palette.h"

namespace scenes {

struct ChannelLevels {
    std::array<std::uint16_t, 4> current{};  // channels 1-4
    std::array<std::uint16_t, 4> previous{};
};

ChannelLevels& Levels();
vga::Palette& ScenePalette();
// Back to program start: levels 0, palette zeroed, the star field cleared.
void ResetSceneState();

}  // namespace scenes
