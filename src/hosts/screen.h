// What the monitor shows: the adapter's state as an indexed image with the DAC as its palette.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "vga/adapter.h"

namespace hosts {

struct IndexedImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;     // width x height DAC indices
    std::array<std::uint8_t, 768> rgb{};  // the DAC widened to 8 bits per component
};

// 6-bit DAC component to 8 bits: (v * 255 + 31) / 63.
constexpr std::uint8_t Widen6(std::uint8_t v) {
    return static_cast<std::uint8_t>((unsigned{v} * 255U + 31U) / 63U);
}

// Mode 13h: 320x200 of video memory. Text mode: 720x400 of 9x16 cells; the cursor blinks with the
// retrace count (on for 8 retraces, off for 8).
void CaptureScreen(const vga::Adapter& adapter, std::uint64_t retrace, IndexedImage& image);

// The image as 8-bit RGB (width x height x 3).
void ToRgb(const IndexedImage& image, std::vector<std::uint8_t>& rgb);

// What changed on a screen since it was last shown: per row, the columns [first, last) whose
// index or colour changed (first == last: nothing); every row when `all`.
struct ScreenDamage {
    bool any = false;
    bool all = false;
    std::vector<std::pair<int, int>> rows;
};

// Two column spans as the one that covers both; an empty span counts for nothing.
std::pair<int, int> JoinSpans(std::pair<int, int> a, std::pair<int, int> b);

// Brings `shown` up to the screen `pixels` (of shown's size) in colours `rgb` (shown's own
// pixels may be passed: a change of colours only), and notes in `damage` what changed.
void UpdateShown(const std::uint8_t* pixels, const std::array<std::uint8_t, 768>& rgb,
                 IndexedImage& shown, ScreenDamage& damage);

}  // namespace hosts
