// What the monitor shows: the adapter's state as an indexed image with the DAC as its palette.
#include "hosts/screen.h"

namespace hosts {

namespace {

constexpr int kCellWidth = 9;
constexpr int kCellHeight = 16;
constexpr int kCursorFirstLine = 13;  // the BIOS's underline cursor for 16-line cells
constexpr int kCursorLastLine = 14;

void DrawText(const vga::Adapter& adapter, std::uint64_t retrace, IndexedImage& image) {
    const auto& font = vga::Font8x16();
    const auto& attributes = adapter.AttributePalette();
    const auto& cells = adapter.TextCells();
    const bool cursorOn = (retrace % 16) < 8;
    for (int row = 0; row < vga::kTextRows; ++row) {
        for (int column = 0; column < vga::kTextColumns; ++column) {
            const vga::TextCell cell = cells[row * vga::kTextColumns + column];
            const std::uint8_t fg = attributes[cell.attribute & 0x0F];
            const std::uint8_t bg = attributes[(cell.attribute >> 4) & 0x07];
            const auto& glyph = font[cell.character];
            // Line-drawing characters C0h-DFh repeat their eighth column into the ninth.
            const bool extend = cell.character >= 0xC0 && cell.character <= 0xDF;
            const bool cursorHere =
                cursorOn && row == adapter.CursorRow() && column == adapter.CursorColumn();
            for (int line = 0; line < kCellHeight; ++line) {
                std::uint8_t* out = &image.pixels[static_cast<std::size_t>(
                    (row * kCellHeight + line) * image.width + column * kCellWidth)];
                const unsigned bits = glyph[line];
                const bool cursorLine =
                    cursorHere && line >= kCursorFirstLine && line <= kCursorLastLine;
                for (int x = 0; x < 8; ++x)
                    out[x] = (cursorLine || ((bits >> (7 - x)) & 1)) ? fg : bg;
                out[8] = (cursorLine || (extend && (bits & 1))) ? fg : bg;
            }
        }
    }
}

}  // namespace

void CaptureScreen(const vga::Adapter& adapter, std::uint64_t retrace, IndexedImage& image) {
    const auto& dac = adapter.Dac();
    for (std::size_t i = 0; i < dac.size(); ++i) image.rgb[i] = Widen6(dac[i]);
    if (adapter.Graphics()) {
        image.width = vga::kScreenWidth;
        image.height = vga::kScreenHeight;
        const auto& video = adapter.VideoMemory();
        image.pixels.assign(video.begin(), video.end());
    } else {
        image.width = vga::kTextColumns * kCellWidth;
        image.height = vga::kTextRows * kCellHeight;
        image.pixels.resize(static_cast<std::size_t>(image.width * image.height));
        DrawText(adapter, retrace, image);
    }
}

void ToRgb(const IndexedImage& image, std::vector<std::uint8_t>& rgb) {
    rgb.resize(image.pixels.size() * 3);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        const std::size_t p = image.pixels[i] * 3U;
        rgb[i * 3] = image.rgb[p];
        rgb[i * 3 + 1] = image.rgb[p + 1];
        rgb[i * 3 + 2] = image.rgb[p + 2];
    }
}

}  // namespace hosts
