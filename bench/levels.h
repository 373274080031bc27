// What the scene benchmarks share: channel levels written straight into the driver's status block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "music/driver.h"
#include "music/driver_format.h"

namespace bench {

// Channel c's level word (1-4), as the player writes it; the player is never prepared in the
// benchmarks, so only they write the words.
inline void SetLevel(int channel, std::uint16_t level) {
    std::uint8_t* word = music::Driver().MusicDriver + music::Driver().DriverEntryTable[6] +
                         (music::kFirstLevelWord + static_cast<std::size_t>(channel) - 1) * 2;
    word[0] = static_cast<std::uint8_t>(level & 0xFF);
    word[1] = static_cast<std::uint8_t>(level >> 8);
}

// Four levels sweeping 0-64 and back, out of step, so bars and meters change every frame.
inline void SweepLevels(std::uint32_t frame) {
    for (int c = 1; c <= 4; ++c) {
        const std::uint32_t phase = (frame * 3 + static_cast<std::uint32_t>(c) * 17) % 128;
        SetLevel(c, static_cast<std::uint16_t>(phase <= 64 ? phase : 128 - phase));
    }
}

}  // namespace bench
