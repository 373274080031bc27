// Scene two: the star field flying along the path over four level meters.
#include "scenes/scene_two.h"

#include "music/driver.h"
#include "scenes/scene_shape.h"
#include "vga/palette.h"

namespace scenes {

void SceneTwo() {
    music::LoadTune("qom6.zuv");
    vga::CapturePalette();
    music::SetMusicVolume(64);
    music::StartTune();
    RunFramesAndFadeOut([](bool) {
        for (std::uint16_t channel = 1; channel <= 4; ++channel) music::ChannelLevel(channel);
    });
}

}  // namespace scenes
