// The driver file's layout and its word scrambling, shared by the loader and by the data generator.
#pragma once

#include <cstddef>
#include <cstdint>

namespace music {

constexpr std::size_t kDriverEntries = 7;  // entries 0-5 are code, entry 6 the status block
constexpr std::size_t kDriverTableBytes = kDriverEntries * 2;
constexpr std::size_t kDriverBlockBytes = 40000;  // the body is read into a block of this size

// Status block words the program uses (word 5 volume, words 6-9 the levels of channels 1-4).
constexpr std::size_t kVolumeWord = 5;
constexpr std::size_t kFirstLevelWord = 6;
constexpr std::size_t kStatusWords = 10;

// The gate operations our driver file places at entries 0-5.
enum DriverOperation : std::uint8_t {
    kOpPrepare = 0,  // operand: byte offset of the status block in the block
    kOpStartOutput = 1,
    kOpLoadTune = 2,  // DS:DX: zero-terminated name; carry and AX out
    kOpStartTune = 3,
    kOpStopTune = 4,
    kOpUnloadTune = 5,
};

// Every body word is stored rotated and XOR-ed with its counter and a key; the loader undoes it.
struct Scrambling {
    int rotateLeft;  // bits the descrambler rotates a stored word left by
    std::uint16_t key;
};
constexpr Scrambling kScrambling{5, 0x9E3B};

constexpr std::uint16_t RotateLeft(std::uint16_t word, int bits) {
    return static_cast<std::uint16_t>((word << bits) | (word >> (16 - bits)));
}

// counter: N - j for word j of N words (the first word uses N, the last 1).
constexpr std::uint16_t DescrambleWord(std::uint16_t stored, std::uint16_t counter) {
    return static_cast<std::uint16_t>(RotateLeft(stored, kScrambling.rotateLeft) ^ counter ^
                                      kScrambling.key);
}
constexpr std::uint16_t ScrambleWord(std::uint16_t plain, std::uint16_t counter) {
    return RotateLeft(static_cast<std::uint16_t>(plain ^ counter ^ kScrambling.key),
                      16 - kScrambling.rotateLeft);
}

}  // namespace music
