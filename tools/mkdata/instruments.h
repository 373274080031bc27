// The synthesised instruments of the tunes: every sample is computed here, in integer arithmetic.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "protracker.h"

namespace mkdata {

// The rate at which a sample plays at period 428 (c2 in a score): the PAL Amiga clock over 428.
// Pitched instruments hold their c2 pitch as a whole number of frames per cycle (32 for leads,
// chords and pads, 64 for basses), so all of them are tuned alike, about 16 cents below concert C.
inline constexpr int kBaseRateHz = 8287;

// Drums that want a brighter top are computed at twice the rate and meant to be played at c3.
inline constexpr int kHighRateHz = 2 * kBaseRateHz;

// The sample of instrument kind `kind` (see InstrumentKinds), named after it, at volume 64;
// nothing for an unknown kind. Integer arithmetic throughout, so the bytes never depend on the
// compiler or its floating-point settings.
std::optional<ModSample> MakeInstrument(std::string_view kind);

// Every kind MakeInstrument knows, for error messages and tests.
const std::vector<std::string_view>& InstrumentKinds();

}  // namespace mkdata
