// A writer for 4-channel ProTracker "M.K." modules: samples, 64-row patterns and the order list.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mkdata {

inline constexpr int kModChannels = 4;
inline constexpr int kModRows = 64;
inline constexpr int kModSampleSlots = 31;
inline constexpr int kModOrderSlots = 128;
// "M.K." stands for at most 64 patterns; more need another tag that not every player reads.
inline constexpr int kModMaxPatterns = 64;
// Notes C-1 to B-3, the three octaves of the standard period table.
inline constexpr int kModNotes = 36;
// Offsets the players check first.
inline constexpr std::size_t kModSongLengthOffset = 950;
inline constexpr std::size_t kModRestartOffset = 951;
inline constexpr std::size_t kModOrderOffset = 952;
inline constexpr std::size_t kModTagOffset = 1080;
inline constexpr std::size_t kModPatternOffset = 1084;
inline constexpr std::size_t kModPatternBytes = kModRows * kModChannels * 4;

struct ModSample {
    std::string name;               // up to 22 printable ASCII characters
    std::vector<std::int8_t> data;  // even length, at most 65535 words
    int volume = 64;                // 0-64
    int finetune = 0;               // 0-15; only the low nibble exists
    std::size_t loopStart = 0;      // bytes, even
    std::size_t loopLength = 0;     // bytes, even; 0 = plays once (written as the 1-word loop)
};

struct ModCell {
    int period = 0;  // 0 = no note, else a period of the standard table
    int sample = 0;  // 0 = none, else 1-31
    int effect = 0;  // 0-15
    int param = 0;   // 0-255
    friend bool operator==(const ModCell&, const ModCell&) = default;
};

using ModRow = std::array<ModCell, kModChannels>;
using ModPattern = std::array<ModRow, kModRows>;

struct ModSong {
    std::string name;                // up to 20 printable ASCII characters
    std::vector<ModSample> samples;  // slot 1 first; at most 31, empty ones allowed
    std::vector<ModPattern> patterns;
    std::vector<int> order;  // 1-128 pattern numbers
};

// The period of note 0-35 (C-1 to B-3) at finetune 0; throws std::out_of_range outside.
int NotePeriod(int note);

// True when period is one of the 36 periods of the standard table.
bool IsTablePeriod(int period);

// Serialises a song as an "M.K." module. Throws std::invalid_argument naming the first field that a
// ProTracker player would not accept as written (bad name, odd length, loop outside the sample,
// period off the table, sample number without a sample, pattern missing or unplayed, and so on).
std::vector<std::uint8_t> WriteModule(const ModSong& song);

}  // namespace mkdata
