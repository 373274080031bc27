// The music driver file "qom3.zuv": the entry table and the scrambled body with the player's gates.
#pragma once

#include <cstdint>
#include <vector>

namespace mkdata {

// Offsets in the body (the loaded block) of our driver.
constexpr std::uint16_t kFirstGateOffset = 0x40;
constexpr std::uint16_t kGateSpacing = 8;
constexpr std::uint16_t kStatusBlockOffset = 0x80;
constexpr std::size_t kDriverBodyBytes = 256;

// The plain (descrambled) body.
std::vector<std::uint8_t> MakeDriverBody();
// Entry table (plain) + body scrambled word by word.
std::vector<std::uint8_t> MakeDriverFile();
// Scrambles `body` as the driver loader expects (counter N - j for word j of N whole words).
std::vector<std::uint8_t> ScrambleBody(const std::vector<std::uint8_t>& body);

}  // namespace mkdata
