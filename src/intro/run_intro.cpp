// The intro sequencer: the whole run from start-up to the closing lines.
#include "intro/run_intro.h"

#include "music/driver.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/heap.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/random.h"
#include "scenes/scene_one.h"
#include "scenes/scene_state.h"
#include "scenes/scene_two.h"
#include "vga/font.h"
#include "vga/palette.h"
#include "vga/pixels.h"

namespace intro {

namespace {
constexpr std::uint16_t kSegment = 0x0000;
constexpr platform::CodePlace kPlaceTakeBackBuffer{kSegment, 0x0036};
constexpr platform::CodePlace kPlaceFreeBackBuffer{kSegment, 0x0131};
constexpr std::uint8_t kEsc = 27;
}  // namespace

void ResetProgramState() {
    vga::ResetPaletteState();
    vga::ResetFontState();
    vga::BackBuffer() = nullptr;
    music::ResetDriverState();
    scenes::ResetSceneState();
}

void RunIntro() {
    ResetProgramState();
    platform::Randomize();
    vga::BackBuffer() = platform::GetMem(vga::kBackBufferBytes, kPlaceTakeBackBuffer);

    music::LoadMusicDriver("qom3.zuv");
    music::InitMusicDriver();
    music::StartMusicDriver();

    vga::CapturePalette();
    for (int level = 64; level >= 1; --level) {
        vga::ApplyFadeLevel(static_cast<std::uint8_t>(level));
        platform::Delay(10);
    }
    vga::SetVideoMode(vga::kModeGraphics);

    scenes::SceneOne();
    const std::uint8_t key = platform::ReadKey();
    if (key != kEsc) {
        vga::ClearScreen();
        scenes::SceneTwo();
        platform::ReadKey();
    }

    music::FreeMusicDriver();
    platform::FreeMem(vga::BackBuffer(), vga::kBackBufferBytes, kPlaceFreeBackBuffer);
    vga::BackBuffer() = nullptr;

    vga::SetVideoMode(vga::kModeText80Grey);
    platform::TextColor(15);
    platform::WriteLn("The first piece of coding from ZUV has now reached its end.");
    platform::WriteLn("Hope you all enjoyed it even though its not something extraordinary");
    platform::WriteLn("Bye For Now");
    // With the standard attribute palette text colour 15 is shown by DAC entry 63, so the lines are
    // white at once and this ramp of entry 15 is a pause of 1.26 s before the exit.
    for (int i = 1; i <= 63; ++i) {
        const auto value = static_cast<std::uint8_t>(i);
        vga::SetDacColor(value, value, value, 15);
        platform::Delay(20);
    }
    platform::Halt(0);
}

}  // namespace intro
