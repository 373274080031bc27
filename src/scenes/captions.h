// The caption table of scene one and the drawing of one caption into the back buffer.
#pragma once

#include <cstdint>
#include <string_view>

namespace scenes {

constexpr int kCaptionSlots = 33;

// The text of slot 1-33; empty for any other number.
std::string_view CaptionText(std::uint8_t index);
// Draws slot `index` (1-33) with DrawCaption; any other number draws nothing.
void CaptionWord(std::uint8_t index);
// Draws `text` into the BackBuffer at row 162, placed by x = (320 - width * length) div 2 - 9 in
// unsigned 16-bit arithmetic.
void DrawCaption(std::string_view text);

}  // namespace scenes
