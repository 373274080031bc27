// Pages, pixels and spans: every pixel of a span gets PutPixel's own clipping test.
#include "vga/pixels.h"

#include <algorithm>
#include <cstring>

namespace vga {

namespace {

Page backBuffer = nullptr;

// The run of a span: x to x + length inclusive as an unsigned 16-bit counter; empty when the end
// lies before the start. Each column goes through PutPixel as the same 16 bits, a signed x.
template <typename Colour>
void Span(std::int16_t x, std::int16_t y, std::int16_t length, Colour colour) {
    const auto start = static_cast<std::uint16_t>(x);
    const auto end = static_cast<std::uint16_t>(start + static_cast<std::uint16_t>(length));
    if (start > end) return;
    Page screen = ScreenPage();
    std::uint16_t c = start;
    while (true) {
        const auto column = static_cast<std::int16_t>(c);
        PutPixel(column, y, colour(column), screen);
        if (c == end) break;
        ++c;
    }
}

}  // namespace

Page ScreenPage() {
    return platform::VideoMemory();
}
Page& BackBuffer() {
    return backBuffer;
}

void ClearScreen() {
    std::memset(ScreenPage(), 0, kVideoBytes);
}

void CopySpanFromBuffer(std::int16_t x, std::int16_t y, std::int16_t length) {
    const Page buffer = BackBuffer();
    Span(x, y, length, [buffer, y](std::int16_t c) -> std::uint8_t {
        // Screen pixel (c, y) shows BackBuffer byte (y - 1) * 320 + (c - 1): one pixel up and left.
        // An index outside the buffer (row 0, rows past 200, ...) gives colour 0 instead of reading
        // outside it.
        const std::int32_t index = (std::int32_t{y} - 1) * 320 + (std::int32_t{c} - 1);
        if (buffer == nullptr || index < 0 || index >= kBackBufferBytes) return 0;
        return buffer[index];
    });
}

void ClearSpan(std::int16_t x, std::int16_t y, std::int16_t length) {
    Span(x, y, length, [](std::int16_t) -> std::uint8_t { return 0; });
}

void FillSpan(std::int16_t x, std::int16_t y, std::int16_t length, std::uint8_t colour) {
    Span(x, y, length, [colour](std::int16_t) { return colour; });
}

}  // namespace vga
