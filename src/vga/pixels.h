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

}  // namespace vga
