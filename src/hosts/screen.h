// What the monitor shows: the adapter's state as an indexed image with the DAC as its palette.
#pragma once

#include <array>
#include <cstdint>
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

}  // namespace hosts
