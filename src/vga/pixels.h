// Pages of 320x200 bytes: the screen (video memory) and the back buffer; pixels and spans.
#pragma once

#include <cstdint>

#include "platform/video.h"

namespace vga {

using platform::kScreenHeight;
using platform::kScreenWidth;
using platform::kVideoBytes;

// A page is named by its first byte, as the DOS build named it by its segment.
using Page = std::uint8_t*;

constexpr std::uint16_t kBackBufferBytes = 64000;

// The screen: the adapter's video memory in mode 13h.
Page ScreenPage();
// Sets the whole screen to colour 0.
void ClearScreen();
// The BackBuffer: taken from the heap by the intro sequencer; null while it is not allocated.
Page& BackBuffer();

// y * 256 + y * 64 + x: the byte number, formed with two shifts and an add as on the original.
inline std::int32_t PixelByte(std::int16_t x, std::int16_t y) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(y) << 8) +
           static_cast<std::int32_t>(static_cast<std::uint32_t>(y) << 6) + x;
}

// The byte at 320 * y + x. The original read whatever lay at that byte number, on the page or not;
// here a point off the page reads as colour 0, so nothing outside the page is ever read.
inline std::uint8_t GetPixel(std::int16_t x, std::int16_t y, Page page) {
    if (x < 0 || x >= 320 || y < 0 || y >= 200 || page == nullptr) return 0;
    return page[PixelByte(x, y)];
}

// Sets the byte at 320 * y + x when 0 <= x <= 319 and 0 <= y <= 199; otherwise does nothing.
inline void PutPixel(std::int16_t x, std::int16_t y, std::uint8_t colour, Page page) {
    if (x < 320 && x >= 0 && y < 200 && y >= 0 && page != nullptr) page[PixelByte(x, y)] = colour;
}

// Spans on the screen: columns x to x + length inclusive (length + 1 pixels) of row y, walked as an
// unsigned 16-bit counter; empty when the end lies before the start (as unsigned numbers).
// CopySpanFromBuffer takes each pixel (c, y) from BackBuffer pixel (c - 1, y - 1).
void CopySpanFromBuffer(std::int16_t x, std::int16_t y, std::int16_t length);
void ClearSpan(std::int16_t x, std::int16_t y, std::int16_t length);
void FillSpan(std::int16_t x, std::int16_t y, std::int16_t length, std::uint8_t colour);

}  // namespace vga
