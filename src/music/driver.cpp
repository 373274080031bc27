// Loads and descrambles the music driver, guards every call into it and reads its status block.
#include "music/driver.h"

#include <algorithm>
#include <cstring>

#include "music/driver_format.h"
#include "platform/cpu.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "platform/process.h"

namespace music {

namespace {

DriverState state;

constexpr std::uint16_t kSegment = 0x0159;
constexpr platform::CodePlace kPlaceTakeBlock{kSegment, 0x0021};
constexpr platform::CodePlace kPlaceOpen{kSegment, 0x0048};
constexpr platform::CodePlace kPlaceClose{kSegment, 0x0107};
constexpr platform::CodePlace kPlaceFreeBlock{kSegment, 0x02E3};

void CallEntry(int entry, platform::Registers& regs) {
    platform::FarCall(state.MusicDriver, state.DriverEntryTable[static_cast<std::size_t>(entry)],
                      regs, entry);
}

void CallEntry(int entry) {
    platform::Registers regs;
    CallEntry(entry, regs);
}

// The status word `word`, or nullptr where it would lie outside the block. The original read and
// wrote wherever entry 6 pointed; we never touch memory outside the driver's block.
std::uint8_t* StatusWord(std::size_t word) {
    const std::size_t offset = std::size_t{state.DriverEntryTable[6]} + word * 2;
    if (offset + 2 > kDriverBlockBytes) return nullptr;
    return state.MusicDriver + offset;
}

}  // namespace

DriverState& Driver() {
    return state;
}

void ResetDriverState() {
    state = DriverState{};
}

void LoadMusicDriver(std::string_view name) {
    if (state.DriverLoaded) return;
    state.MusicDriver = platform::GetMem(kDriverBlockBytes, kPlaceTakeBlock);
    platform::File file;
    const std::uint16_t opened = platform::Reset(file, name, 1);
    if (opened != platform::kIoOk) platform::RuntimeError(opened, kPlaceOpen);
    // The table's reads are not tested one by one: the first failure stays pending until the close.
    std::uint16_t pending = platform::kIoOk;
    for (std::size_t k = 0; k < kDriverEntries; ++k) {
        std::uint8_t bytes[2] = {0, 0};
        const std::uint16_t error = platform::BlockRead(file, bytes, 2, nullptr);
        if (pending == platform::kIoOk) pending = error;
        state.DriverEntryTable[k] = static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
    }
    std::uint32_t delivered = 0;
    if (pending == platform::kIoOk) {
        const std::uint16_t error =
            platform::BlockRead(file, state.MusicDriver, kDriverBlockBytes, &delivered);
        pending = error;
    }
    const std::uint32_t words = delivered / 2;
    for (std::uint32_t j = 0; j < words; ++j) {
        std::uint8_t* at = state.MusicDriver + j * 2;
        const auto stored = static_cast<std::uint16_t>(at[0] | (at[1] << 8));
        const std::uint16_t plain = DescrambleWord(stored, static_cast<std::uint16_t>(words - j));
        at[0] = static_cast<std::uint8_t>(plain & 0xFF);
        at[1] = static_cast<std::uint8_t>(plain >> 8);
    }
    const std::uint16_t closed = platform::Close(file);
    if (pending == platform::kIoOk) pending = closed;
    if (pending != platform::kIoOk) platform::RuntimeError(pending, kPlaceClose);
    state.DriverLoaded = true;
}

void InitMusicDriver() {
    if (state.DriverLoaded) CallEntry(0);
}

void StartMusicDriver() {
    if (state.DriverLoaded) CallEntry(1);
}

void LoadTune(std::string_view name) {
    state.TuneError = 0;
    if (!state.DriverLoaded) return;
    // The buffer holds 255 characters: at most 254 of the name and the terminating zero.
    const std::size_t length =
        std::min<std::size_t>(name.size(), state.DriverNameBuffer.size() - 1);
    std::memcpy(state.DriverNameBuffer.data(), name.data(), length);
    state.DriverNameBuffer[length] = 0;
    platform::Registers regs;
    regs.pointer = state.DriverNameBuffer.data();
    regs.pointerLimit = state.DriverNameBuffer.size();
    CallEntry(2, regs);
    if (regs.carry) state.TuneError = regs.ax;
}

void StartTune() {
    if (state.TuneError == 0 && state.DriverLoaded) CallEntry(3);
}

void StopTune() {
    if (state.TuneError == 0 && state.DriverLoaded) CallEntry(4);
}

void UnloadTune() {
    if (state.TuneError == 0 && state.DriverLoaded) CallEntry(5);
}

void SetMusicVolume(std::uint16_t volume) {
    if (!state.DriverLoaded) return;
    std::uint8_t* word = StatusWord(kVolumeWord);
    if (word == nullptr) return;
    // Through the aligned words that hold it, atomically: the music driver reads the volume and
    // writes the levels from its own thread, and an odd entry 6 lays our words across its words.
    platform::StoreSharedWord(word, volume);
}

std::uint16_t ChannelLevel(std::uint16_t channel) {
    if (!state.DriverLoaded || channel == 0 || channel > 4) return 0;
    const std::uint8_t* word = StatusWord(kFirstLevelWord - 1 + channel);
    if (word == nullptr) return 0;
    return platform::LoadSharedWord(word);
}

void FreeMusicDriver() {
    platform::FreeMem(state.MusicDriver, kDriverBlockBytes, kPlaceFreeBlock);
    state.MusicDriver = nullptr;
    state.DriverLoaded = false;
}

}  // namespace music
