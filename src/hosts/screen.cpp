// What the monitor shows: the adapter's state as an indexed image with the DAC as its palette.
#include "hosts/screen.h"

#include <algorithm>
#include <cstring>

namespace hosts {

namespace {

// Turns the adapter's state into palette indices plus a 256-colour table, then works out which
// parts of a displayed copy are out of date. CaptureScreen fills an image from video memory or
// from text cells drawn through the font; ToRgb expands such an image to three bytes per pixel.
// UpdateShown compares new indices and colours with the copy last shown, brings that copy up to
// date and leaves one column span per row to redraw. Nothing is kept between calls except what the
// caller holds in the image and the damage record.
constexpr int kCellWidth = 9;
constexpr int kCellHeight = 16;
constexpr int kCursorFirstLine = 13;  // the BIOS's underline cursor for 16-line cells
constexpr int kCursorLastLine = 14;

// The caller must already have set the image's width and sized its pixels for the whole text
// screen, since the cells are written in place without a bounds check.
void DrawText(const vga::Adapter& adapter, std::uint64_t retrace, IndexedImage& image) {
    const auto& font = vga::Font8x16();
    const auto& attributes = adapter.AttributePalette();
    const auto& cells = adapter.TextCells();
    const bool cursorOn = (retrace % 16) < 8;
    for (int row = 0; row < vga::kTextRows; ++row) {
        for (int column = 0; column < vga::kTextColumns; ++column) {
            const vga::TextCell cell = cells[row * vga::kTextColumns + column];
            const std::uint8_t fg = attributes[cell.attribute & 0x0F];
            // Bit 7 of the attribute is masked off, so 9Fh gives the same colours as 1Fh:
            // foreground entry 15 on background entry 1.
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

// The first and the one past the last byte where `a` and `b` differ; compared a word at a time.
std::pair<std::size_t, std::size_t> Difference(const std::uint8_t* a, const std::uint8_t* b,
                                               std::size_t size) {
    constexpr std::size_t kWord = sizeof(std::uint64_t);
    // Copying through memcpy lets a word be read at an address that is not aligned for it.
    const auto word = [](const std::uint8_t* p) {
        std::uint64_t w;
        std::memcpy(&w, p, kWord);
        return w;
    };
    std::size_t first = 0;
    while (first + kWord <= size && word(a + first) == word(b + first)) first += kWord;
    while (first < size && a[first] == b[first]) ++first;
    // Equal rows must leave here: the backward byte scan below has no bound of its own and stops
    // only because the byte at first differs.
    if (first == size) return {size, size};
    // If 20-byte rows differ at 9 and 12, the forward scan skips one word and stops at 9, the
    // backward scan stops at 13, and the span is {9, 13}.
    std::size_t last = size;
    while (last - first >= kWord && word(a + last - kWord) == word(b + last - kWord)) last -= kWord;
    while (a[last - 1] == b[last - 1]) --last;
    return {first, last};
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
        // Old contents need no clearing, because the cells cover every pixel.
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

std::pair<int, int> JoinSpans(std::pair<int, int> a, std::pair<int, int> b) {
    // Without the empty checks, {0, 0} joined with {5, 9} would grow to {0, 9}.
    if (a.first >= a.second) return b;
    if (b.first >= b.second) return a;
    return {std::min(a.first, b.first), std::max(a.second, b.second)};
}

void UpdateShown(const std::uint8_t* pixels, const std::array<std::uint8_t, 768>& rgb,
                 IndexedImage& shown, ScreenDamage& damage) {
    damage.rows.assign(static_cast<std::size_t>(shown.height), {0, 0});
    damage.all = false;
    damage.any = false;
    // A fade changes colours, not indices: only pixels of the changed colours need drawing.
    std::array<bool, 256> recoloured{};
    bool anyRecoloured = false;
    for (std::size_t i = 0; i < recoloured.size(); ++i) {
        // Compared before shown.rgb is overwritten below; afterwards no colour would seem changed.
        recoloured[i] = rgb[i * 3] != shown.rgb[i * 3] || rgb[i * 3 + 1] != shown.rgb[i * 3 + 1] ||
                        rgb[i * 3 + 2] != shown.rgb[i * 3 + 2];
        anyRecoloured = anyRecoloured || recoloured[i];
    }
    shown.rgb = rgb;
    const auto width = static_cast<std::size_t>(shown.width);
    for (int y = 0; y < shown.height; ++y) {
        const std::uint8_t* a = pixels + y * width;
        std::uint8_t* b = &shown.pixels[y * width];
        // When the caller passes shown's own pixels the indices cannot differ, so the row starts
        // with an empty span and only recolouring can widen it.
        const auto [first, last] = a == b ? std::pair{width, width} : Difference(a, b, width);
        // The new indices go in before the colour scan, which reads them from b.
        if (first < last) std::memcpy(b + first, a + first, last - first);
        std::pair<int, int> span{static_cast<int>(first), static_cast<int>(last)};
        if (anyRecoloured) {
            std::size_t from = 0;
            while (from < width && !recoloured[b[from]]) ++from;
            if (from < width) {
                // Stops at from at the latest, as that pixel is known to be recoloured.
                std::size_t to = width;
                while (!recoloured[b[to - 1]]) --to;
                span = JoinSpans(span, {static_cast<int>(from), static_cast<int>(to)});
            }
        }
        // An untouched row keeps the {0, 0} it was given at the start.
        if (span.first >= span.second) continue;
        damage.rows[static_cast<std::size_t>(y)] = span;
        damage.any = true;
    }
}

}  // namespace hosts
