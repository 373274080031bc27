// The random source: our own fixed generator, so one seed gives the same stars everywhere.
#pragma once

#include <cstdint>

namespace platform {

class RandomSource {
  public:
    // A linear congruential generator (multiplier 134775813, increment 1, modulo 2^32); a draw of n
    // takes the high part of seed * n, which is uniform enough for 80 stars and never biased by %.
    std::uint32_t seed = 0;
    std::uint32_t Next(std::uint32_t n) {
        seed = seed * 134775813U + 1U;
        return static_cast<std::uint32_t>((static_cast<std::uint64_t>(seed) * n) >> 32);
    }
};

void Randomize();                       // seeds from the time of day, unless the host fixed a seed
std::uint16_t Random(std::uint16_t n);  // uniform in 0..n-1 (0 when n is 0)

}  // namespace platform
