// The two tunes, built from their text scores (data/tunes/*.score) and synthesised instruments.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "protracker.h"

namespace mkdata {

// Scene one's tune "qom5.zuv": upbeat, 140 BPM. Reads sources / "tunes" / "qom5.score".
std::vector<std::uint8_t> MakeSceneOneTune(const std::filesystem::path& sources);

// Scene two's tune "qom6.zuv": calmer, spacious, 110 BPM in half time. Reads sources / "tunes" /
// "qom6.score".
std::vector<std::uint8_t> MakeSceneTwoTune(const std::filesystem::path& sources);

// The song a score describes (the format is described in data/tunes/README.md). `origin` names
// the score in error messages. Throws std::runtime_error "origin:line: what is wrong" on the first
// fault, or "origin: ..." for faults of the whole score (no order list, too many patterns).
ModSong ParseScore(std::string_view text, std::string_view origin);

}  // namespace mkdata
