// Storage the two scenes share: the channel levels and the scene palette.
#include "scenes/scene_state.h"

#include "scenes/star_field.h"

namespace scenes {

namespace {

ChannelLevels levels;
vga::Palette scenePalette{};

}  // namespace

ChannelLevels& Levels() {
    return levels;
}

vga::Palette& ScenePalette() {
    return scenePalette;
}

void ResetSceneState() {
    levels = ChannelLevels{};
    scenePalette.fill(0);
    Stars() = StarField{};
}

}  // namespace scenes
