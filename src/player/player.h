// The music driver's player: the native operations behind the driver file's gates.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/cpu.h"
#include "platform/host.h"

namespace player {

// Error codes entry 2 reports in AX with the carry flag set.
enum TuneLoadError : std::uint16_t {
    kTuneNotFound = 2,        // as DOS reports a missing file
    kTuneUnreadable = 30,     // the file could not be read
    kTuneNotPlayable = 0x100  // the file is not a tune the player can play
};

class Player : public platform::GateHandler, public platform::AudioSource {
  public:
    explicit Player(platform::Host& host);
    ~Player() override;

    void RunGate(const platform::Gate& gate, platform::Registers& regs, std::uint8_t* block,
                 std::size_t blockSize) override;
    void Render(std::int16_t* stereo, std::size_t frames) override;

    // Closes the output: no Render runs and the block is not touched after this returns.
    void Shutdown();

    bool Prepared() const { return statusBlock_ != nullptr; }

  private:
    void Prepare(std::uint16_t statusOffset, std::uint8_t* block, std::size_t blockSize);
    void LoadTune(platform::Registers& regs);

    platform::Host& host_;
    std::uint16_t* statusBlock_ = nullptr;
    bool outputOpen_ = false;
};

}  // namespace player
