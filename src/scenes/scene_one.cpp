// Scene one: the level bars, the sweeping star field and the captions over the first picture.
#include "scenes/scene_one.h"

#include "music/driver.h"
#include "scenes/scene_shape.h"
#include "vga/palette.h"

namespace scenes {

void SceneOne() {
    music::LoadTune("qom5.zuv");
    vga::CapturePalette();
    music::StartTune();
    RunFramesAndFadeOut([](bool) {
        for (std::uint16_t channel = 1; channel <= 4; ++channel) music::ChannelLevel(channel);
    });
}

}  // namespace scenes
