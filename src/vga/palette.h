// Video modes and the DAC: BIOS and port access, the saved palette and the fades.
#pragma once

#include <array>
#include <cstdint>

#include "platform/video.h"

namespace vga {

// The modes the intro sets.
using platform::kModeGraphics;
using platform::kModeText80Grey;

// 256 DAC entries of red, green, blue (0-63 each), entry 0 first: the layout of the BIOS block call
// and of picture files.
using Palette = std::array<std::uint8_t, 768>;

void SetVideoMode(std::uint8_t mode);
// Sets DAC entries 0-254 from the first 255 entries of `palette`; entry 255 keeps its colour.
void SetDacBlock(Palette palette);
// Note the order: the index comes last.
void SetDacColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t index);
void ReadDacColor(std::uint8_t index, std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue);
void WriteDacColor(std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue);
// Copies DAC entries 0-255 into the SavedPalette.
void CapturePalette();
// Writes all 256 DAC entries as the SavedPalette scaled by level/64.
void ApplyFadeLevel(std::uint8_t level);

// The SavedPalette, the one palette every fade scales.
Palette& SavedPalette();
void ResetPaletteState();

}  // namespace vga
