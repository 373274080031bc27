// The bitmap font: the font file's reader, the glyph blocks on the heap, and text drawn glyph by
// glyph.
#include "vga/font.h"

#include "platform/files.h"
#include "platform/heap.h"
#include "platform/process.h"

namespace vga {

namespace {

constexpr std::uint16_t kSegment = 0x01C7;
constexpr platform::CodePlace kPlaceOpen{kSegment, 0x001E};
constexpr platform::CodePlace kPlaceHeaderRead{kSegment, 0x0050};
constexpr platform::CodePlace kPlaceGlyphSize{kSegment, 0x0062};
constexpr platform::CodePlace kPlaceTakeGlyph{kSegment, 0x0094};
constexpr platform::CodePlace kPlaceGlyphRead{kSegment, 0x00E1};
constexpr platform::CodePlace kPlaceClose{kSegment, 0x0101};
constexpr platform::CodePlace kPlaceFreeGlyph{kSegment, 0x013A};

// The largest glyph the font's data model allows: its size is a signed 16-bit count.
constexpr std::uint32_t kMaxGlyphBytes = 32767;
constexpr std::uint16_t kRangeError = 201;
// A text of the intro's language holds at most 255 characters.
constexpr std::size_t kMaxTextLength = 255;

BitmapFont font;

std::uint32_t GlyphBytes() {
    return std::uint32_t{font.width} * font.height;
}

// One byte of a file of bytes; at the end of the file the read fails with 100.
std::uint16_t ReadByte(platform::File& file, std::uint8_t& byte) {
    return platform::BlockRead(file, &byte, 1, nullptr);
}

// What one DrawText call draws with: its pen moves, its row and page stay.
struct Pen {
    std::int16_t x;
    std::int16_t y;
    Page page;
};

// The pen moves in signed 16-bit arithmetic: past 32767 it goes on at -32768.
std::int16_t Advance(std::int16_t at, int by) {
    return static_cast<std::int16_t>(at + by);
}

void DrawGlyph(Pen& pen, int glyph) {
    const std::uint8_t* bytes = font.glyphs[static_cast<std::size_t>(glyph - 1)];
    // Without a loaded font there is nothing to draw; the pen moves all the same.
    if (bytes != nullptr) {
        for (int r = 0; r < font.height; ++r) {
            const std::int16_t row = Advance(pen.y, r);
            for (int c = 0; c < font.width; ++c) {
                // Every byte is a colour, 0 included: a glyph overwrites its whole cell, which
                // starts one column right of the pen.
                PutPixel(Advance(pen.x, 1 + c), row, bytes[r * font.width + c], pen.page);
            }
        }
    }
    pen.x = Advance(pen.x, font.width + 2);
}

}  // namespace

BitmapFont& Font() {
    return font;
}

void ResetFontState() {
    // The blocks belong to the machine's heap; a fresh machine brings a fresh heap.
    font = BitmapFont{};
}

void LoadFont(std::string_view name) {
    platform::File file;
    platform::CheckIo(platform::Reset(file, name, 1), kPlaceOpen);
    // Both header reads come before the test, as the run-time library works with checks off: once
    // a read has failed, the next one does nothing and the error waits for the test.
    std::uint16_t error = ReadByte(file, font.width);
    if (error == platform::kIoOk) error = ReadByte(file, font.height);
    platform::CheckIo(error, kPlaceHeaderRead);
    // A glyph beyond 32767 bytes lies outside what the font's format allows; the original's size
    // arithmetic went wrong there. Such a file stops the run as a range error before anything is
    // taken from the heap.
    const std::uint32_t size = GlyphBytes();
    if (size > kMaxGlyphBytes) platform::RuntimeError(kRangeError, kPlaceGlyphSize);
    // All 40 blocks are taken before the first glyph byte is read, so a font too big for the heap
    // stops with 203 however short its file is.
    for (std::uint8_t*& glyph : font.glyphs) glyph = platform::GetMem(size, kPlaceTakeGlyph);
    for (std::uint8_t* glyph : font.glyphs) {
        for (std::uint32_t i = 0; i < size; ++i)
            platform::CheckIo(ReadByte(file, glyph[i]), kPlaceGlyphRead);
    }
    platform::CheckIo(platform::Close(file), kPlaceClose);
}

void DrawText(std::int16_t x, std::int16_t y, std::string_view text, Page page) {
    Pen pen{x, y, page};
    for (const char character : text.substr(0, kMaxTextLength)) {
        auto code = static_cast<std::uint8_t>(character);
        if (code >= 'a' && code <= 'z') code = static_cast<std::uint8_t>(code - 'a' + 'A');
        if (code >= 'A' && code <= 'Z') {
            DrawGlyph(pen, code - 'A' + 1);
        } else if (code == ' ') {
            pen.x = Advance(pen.x, font.width + 2);
        }
        // Digits, punctuation and everything else neither draw nor move the pen.
    }
}

void FreeFont() {
    const std::uint32_t size = GlyphBytes();
    for (std::uint8_t*& glyph : font.glyphs) {
        platform::FreeMem(glyph, size, kPlaceFreeGlyph);
        glyph = nullptr;
    }
}

}  // namespace vga
