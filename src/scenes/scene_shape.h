// The shape every scene shares: frames until a key is waiting, then a 64-frame fade of picture and
// music.
#pragma once

#include <cstdint>

#include "music/driver.h"
#include "platform/keyboard.h"
#include "vga/palette.h"
#include "vga/retrace.h"

namespace scenes {

// `frame(fading)` is the scene's frame body. The frames are paced: each ends by waiting for the
// vertical retrace (the original ran them as fast as the CPU went, which on today's machines would
// be over before the screen could show them). The key that ends the loop is left waiting.
template <typename FrameBody>
void RunFramesAndFadeOut(FrameBody&& frame) {
    do {
        frame(false);
        vga::WaitForRetrace();
    } while (!platform::KeyPressed());
    for (int level = 64; level >= 1; --level) {
        frame(true);
        const auto fadeLevel = static_cast<std::uint8_t>(level);
        vga::ApplyFadeLevel(fadeLevel);
        music::SetMusicVolume(fadeLevel);
        vga::WaitForRetrace();
    }
    music::StopTune();
    music::UnloadTune();
}

}  // namespace scenes
