// The music driver interface: loader, descrambler, guarded entry calls and the status block.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace music {

struct DriverState {
    bool DriverLoaded = false;
    std::uint8_t* MusicDriver = nullptr;              // the 40000-byte block
    std::array<std::uint16_t, 7> DriverEntryTable{};  // offsets from the block's first byte
    std::uint16_t TuneError = 0;
    std::array<std::uint8_t, 255> DriverNameBuffer{};
};

DriverState& Driver();
void ResetDriverState();

void LoadMusicDriver(std::string_view name);
void InitMusicDriver();
void StartMusicDriver();
void LoadTune(std::string_view name);
void StartTune();
void StopTune();
void UnloadTune();
void SetMusicVolume(std::uint16_t volume);
std::uint16_t ChannelLevel(std::uint16_t channel);
void FreeMusicDriver();

}  // namespace music
