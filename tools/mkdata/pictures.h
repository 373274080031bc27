// The two background pictures "qom7.zuv" and "qom4.zuv": 768-byte palette, 320x200 image each.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace mkdata {

// Both pictures are drawn by code alone, with integer arithmetic only, so every compiler on every
// machine writes the same bytes. `sources` (the repo's data/ folder) is taken for the generator's
// common form; no file under it is read.

// Scene one's full-screen picture, "qom7.zuv": 768-byte palette + 64000-byte image (64768 bytes).
// Palette plan: 0 black (the sky, where stars fly), 1-63 the star ramp (1 brightest), 64-128 the
// level bars (64 loudest), 129-146 the caption font's chrome, outline and highlight, 147-254 the
// picture. The image holds only 0 and 129-254: a chrome logo, a sunset behind mountains, a grid
// floor below the bars' band (rows 119-150, left black) ending on a frame line at row 160, and
// under it the black caption panel (rows 161-199) that the captions are wiped onto.
std::vector<std::uint8_t> MakeSceneOnePicture(const std::filesystem::path& sources);

// Scene two's meter picture, "qom4.zuv": 64768 bytes, using palette entries 65-254 only (0-64 as
// the scene's grey ramp). A city at night across a river, drawn a storey per row on the odd rows
// 135-197 and columns 75-242 that the meters copy from; seen only through the meters.
std::vector<std::uint8_t> MakeSceneTwoPicture(const std::filesystem::path& sources);

}  // namespace mkdata
