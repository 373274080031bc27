// Pages of 320x200 bytes: the screen (video memory) and the back buffer; pixels and spans.
#pragma once

#include <cstdint>

namespace vga {

// A page is named by its first byte, as the DOS build named it by its segment.
using Page = std::uint8_t*;

constexpr std::uint16_t kBackBufferBytes = 64000;

// The screen: the adapter's video memory in mode 13h.
Page ScreenPage();
// The BackBuffer: taken from the heap by the intro sequencer; null while it is not allocated.
Page& BackBuffer();

// The byte at 320 * y + x, with no clipping of its own (a point off the page reads as colour 0).
std::uint8_t GetPixel(std::int16_t x, std::int16_t y, Page page);
// Sets the byte at 320 * y + x when 0 <= x <= 319 and 0 <= y <= 199; otherwise does nothing.
void PutPixel(std::int16_t x, std::int16_t y, std::uint8_t colour, Page page);

// Spans on the screen: columns x to x + length inclusive (length + 1 pixels) of row y, walked as an
// unsigned 16-bit counter; empty when the end lies before the start (as unsigned numbers).
// CopySpanFromBuffer takes each pixel (c, y) from BackBuffer pixel (c - 1, y - 1).
void CopySpanFromBuffer(std::int16_t x, std::int16_t y, std::int16_t length);
void ClearSpan(std::int16_t x, std::int16_t y, std::int16_t length);
void FillSpan(std::int16_t x, std::int16_t y, std::int16_t length, std::uint8_t colour);

}  // namespace vga
