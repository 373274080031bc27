// The bitmap font: 40 glyphs of equal size, loaded from a font file and drawn opaquely into a page.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "vga/pixels.h"

namespace vga {

constexpr int kGlyphCount = 40;

struct BitmapFont {
    std::uint8_t width = 0;
    std::uint8_t height = 0;
    std::array<std::uint8_t*, kGlyphCount> glyphs{};  // glyph g (1-40) is glyphs[g - 1]
};

BitmapFont& Font();
void ResetFontState();

void LoadFont(std::string_view name);
// Letters a-z fold to A-Z (glyphs 1-26); a space moves the pen by width + 2; anything else is
// ignored.
void DrawText(std::int16_t x, std::int16_t y, std::string_view text, Page page);
void FreeFont();

}  // namespace vga
