// The music driver's player: the native operations behind the driver file's gates.
#include "player/player.h"

#include <cstring>
#include <string>

#include "music/driver_format.h"
#include "platform/files.h"

namespace player {

// Acts on gates by their operation code. Prepare notes where the status block lies, start opens
// the host's audio with this object as its source, and load checks that the named tune opens.
// Start does nothing until Prepare has accepted a block, so the order of these gates matters.
Player::Player(platform::Host& host) : host_(host) {}

Player::~Player() {
    Shutdown();
}

// The flag makes a second call harmless, so the destructor can follow an explicit Shutdown.
void Player::Shutdown() {
    if (outputOpen_) {
        host_.CloseAudio();
        outputOpen_ = false;
    }
}

void Player::RunGate(const platform::Gate& gate, platform::Registers& regs, std::uint8_t* block,
                     std::size_t blockSize) {
    switch (gate.operation) {
        case music::kOpPrepare:
            Prepare(gate.operand, block, blockSize);
            break;
        case music::kOpStartOutput:
            if (statusBlock_ != nullptr && !outputOpen_) {
                host_.OpenAudio(this);
                outputOpen_ = true;
            }
            break;
        case music::kOpLoadTune:
            LoadTune(regs);
            break;
        default:
            break;
    }
}

void Player::Prepare(std::uint16_t statusOffset, std::uint8_t* block, std::size_t blockSize) {
    // The status block must lie inside the block and be word-aligned, or the player stays silent.
    const std::size_t end = std::size_t{statusOffset} + music::kStatusWords * 2;
    // A rejected offset leaves any pointer accepted earlier in place.
    if (end > blockSize || statusOffset % 2 != 0) return;
    statusBlock_ = reinterpret_cast<std::uint16_t*>(block + statusOffset);
}

void Player::LoadTune(platform::Registers& regs) {
    std::string name;
    // The name ends at a zero byte or at pointerLimit, whichever comes first; a null pointer gives
    // an empty name.
    for (std::size_t i = 0;
         regs.pointer != nullptr && i < regs.pointerLimit && regs.pointer[i] != 0; ++i) {
        name += static_cast<char>(regs.pointer[i]);
    }
    platform::File file;
    const std::uint16_t opened = platform::Reset(file, name, 1);
    if (opened != platform::kIoOk) {
        regs.carry = true;
        // AX is written only on failure; success just clears carry.
        regs.ax = opened == platform::kFileNotFound ? kTuneNotFound : kTuneUnreadable;
        return;
    }
    platform::Close(file);
    regs.carry = false;
}

void Player::Render(std::int16_t* stereo, std::size_t frames) {
    // Two samples a frame: 100 frames clear 400 bytes.
    std::memset(stereo, 0, frames * 2 * sizeof(std::int16_t));
}

}  // namespace player
