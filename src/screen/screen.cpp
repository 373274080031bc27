// What the monitor shows: the adapter's state as an indexed image with the DAC as its palette.
#include "screen/screen.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <optional>

namespace hosts {

namespace {

constexpr int kCellWidth = 9;
constexpr int kCellHeight = 16;
constexpr int kCursorFirstLine = 13;  // the BIOS's underline cursor for 16-line cells
constexpr int kCursorLastLine = 14;

constexpr std::size_t kWord = sizeof(std::uint64_t);
// Unchanged stretches shorter than this join the runs on either side: each run is a call and its
// own cache lines in the window's picture, a few pixels drawn again cost less.
constexpr std::size_t kRunGap = 4 * kWord;
constexpr std::uint64_t kLowBits = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// For each line of a glyph (bit 7 the leftmost column), its eight pixels as they lie in memory
// as one word: 0xFF for a set bit, 0 for a clear one.
constexpr std::array<std::uint64_t, 256> kGlyphMasks = [] {
    std::array<std::uint64_t, 256> masks{};
    for (unsigned bits = 0; bits < 256; ++bits) {
        for (unsigned x = 0; x < 8; ++x) {
            if (((bits >> (7 - x)) & 1) == 0) continue;
            const unsigned byte = std::endian::native == std::endian::little ? x : 7 - x;
            masks[bits] |= std::uint64_t{0xFF} << (8 * byte);
        }
    }
    return masks;
}();

void DrawText(const platform::VgaAdapter& adapter, std::uint64_t retrace, IndexedImage& image) {
    const auto& font = platform::Font8x16();
    const auto& attributes = adapter.AttributePalette();
    const auto& cells = adapter.TextCells();
    const bool cursorOn = CursorShown(retrace);
    for (int row = 0; row < platform::kTextRows; ++row) {
        for (int column = 0; column < platform::kTextColumns; ++column) {
            const platform::TextCell cell = cells[row * platform::kTextColumns + column];
            const std::uint8_t fg = attributes[cell.attribute & 0x0F];
            const std::uint8_t bg = attributes[(cell.attribute >> 4) & 0x07];
            const auto& glyph = font[cell.character];
            // Line-drawing characters C0h-DFh repeat their eighth column into the ninth.
            const bool extend = cell.character >= 0xC0 && cell.character <= 0xDF;
            const bool cursorHere =
                cursorOn && row == adapter.CursorRow() && column == adapter.CursorColumn();
            const std::uint64_t fgBytes = fg * kLowBits;
            const std::uint64_t bgBytes = bg * kLowBits;
            for (int line = 0; line < kCellHeight; ++line) {
                std::uint8_t* out = &image.pixels[static_cast<std::size_t>(
                    (row * kCellHeight + line) * image.width + column * kCellWidth)];
                const unsigned bits = glyph[line];
                const bool cursorLine =
                    cursorHere && line >= kCursorFirstLine && line <= kCursorLastLine;
                // The eight columns of the glyph's line at once: foreground where its bit is set.
                const std::uint64_t on = cursorLine ? ~std::uint64_t{0} : kGlyphMasks[bits];
                const std::uint64_t eight = (fgBytes & on) | (bgBytes & ~on);
                std::memcpy(out, &eight, sizeof eight);
                out[8] = (cursorLine || (extend && (bits & 1))) ? fg : bg;
            }
        }
    }
}

std::uint64_t Word(const std::uint8_t* p) {
    std::uint64_t w;
    std::memcpy(&w, p, kWord);
    return w;
}

// The byte number, within a word read from memory, of the lowest flagged byte of `flags` (a
// byte is flagged when any of its bits is set).
std::size_t FirstFlagged(std::uint64_t flags) {
    if constexpr (std::endian::native == std::endian::little) {
        return static_cast<std::size_t>(std::countr_zero(flags)) / 8;
    } else {
        return static_cast<std::size_t>(std::countl_zero(flags)) / 8;
    }
}

// The first byte at or after `at` where `a` and `b` differ (`size`: none). A word at a time;
// most of a row is as it was, and 32 bytes are passed over at once.
std::size_t NextDifferent(const std::uint8_t* a, const std::uint8_t* b, std::size_t at,
                          std::size_t size) {
    while (at + 4 * kWord <= size &&
           ((Word(a + at) ^ Word(b + at)) | (Word(a + at + 8) ^ Word(b + at + 8)) |
            (Word(a + at + 16) ^ Word(b + at + 16)) | (Word(a + at + 24) ^ Word(b + at + 24))) ==
               0) {
        at += 4 * kWord;
    }
    for (; at + kWord <= size; at += kWord) {
        const std::uint64_t x = Word(a + at) ^ Word(b + at);
        if (x != 0) return at + FirstFlagged(x);
    }
    while (at < size && a[at] == b[at]) ++at;
    return at;
}

// The first byte at or after `at` where `a` and `b` agree (`size`: none).
std::size_t NextSame(const std::uint8_t* a, const std::uint8_t* b, std::size_t at,
                     std::size_t size) {
    if constexpr (std::endian::native == std::endian::little) {
        for (; at + kWord <= size; at += kWord) {
            const std::uint64_t x = Word(a + at) ^ Word(b + at);
            // The zero bytes of x, exact up to the lowest of them: all this asks for.
            const std::uint64_t zero = (x - kLowBits) & ~x & kHighBits;
            if (zero != 0) return at + FirstFlagged(zero);
        }
    }
    while (at < size && a[at] != b[at]) ++at;
    return at;
}

// Where row `y` of `a` differs from `b` in bytes from..size-1: the runs of differing bytes,
// stretches of fewer than kRunGap equal bytes joined, added to `runs`; and the first and one past
// the last differing byte (size, size: none).
std::pair<std::size_t, std::size_t> Difference(const std::uint8_t* a, const std::uint8_t* b,
                                               std::size_t from, std::size_t size, int y,
                                               std::vector<ScreenDamage::Run>& runs) {
    const std::size_t first = NextDifferent(a, b, from, size);
    if (first == size) return {size, size};
    std::size_t runFirst = first;
    std::size_t runLast = NextSame(a, b, first, size);
    while (runLast < size) {
        const std::size_t next = NextDifferent(a, b, runLast, size);
        if (next == size) break;
        if (next - runLast >= kRunGap) {
            runs.push_back({y, static_cast<int>(runFirst), static_cast<int>(runLast)});
            runFirst = next;
        }
        runLast = NextSame(a, b, next, size);
    }
    runs.push_back({y, static_cast<int>(runFirst), static_cast<int>(runLast)});
    return {first, runLast};
}

bool Contains(const ColourSet& set, std::uint8_t colour) {
    return ((set[colour >> 6] >> (colour & 63)) & 1) != 0;
}

// Two column spans as the one that covers both; an empty span counts for nothing.
std::pair<int, int> JoinSpans(std::pair<int, int> a, std::pair<int, int> b) {
    if (a.first >= a.second) return b;
    if (b.first >= b.second) return a;
    return {std::min(a.first, b.first), std::max(a.second, b.second)};
}

}  // namespace

TextScreenState TextScreenState::Of(const platform::VgaAdapter& adapter, std::uint64_t retrace) {
    TextScreenState state;
    state.cells = adapter.TextCells();
    state.attributes = adapter.AttributePalette();
    state.cursorRow = adapter.CursorRow();
    state.cursorColumn = adapter.CursorColumn();
    state.cursorOn = CursorShown(retrace);
    return state;
}

bool TextScreenState::operator==(const TextScreenState& other) const {
    static_assert(sizeof(platform::TextCell) == 2);  // character and attribute, nothing between
    return std::memcmp(cells.data(), other.cells.data(), sizeof cells) == 0 &&
           attributes == other.attributes && cursorRow == other.cursorRow &&
           cursorColumn == other.cursorColumn && cursorOn == other.cursorOn;
}

void CaptureScreen(const platform::VgaAdapter& adapter, std::uint64_t retrace,
                   IndexedImage& image) {
    const auto& dac = adapter.Dac();
    for (std::size_t i = 0; i < dac.size(); ++i) image.rgb[i] = Widen6(dac[i]);
    if (adapter.Graphics()) {
        image.width = platform::kScreenWidth;
        image.height = platform::kScreenHeight;
        const auto& video = adapter.VideoMemory();
        image.pixels.assign(video.begin(), video.end());
    } else {
        image.width = platform::kTextColumns * kCellWidth;
        image.height = platform::kTextRows * kCellHeight;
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

void RowColours::Forget(int y) {
    const auto row = static_cast<std::size_t>(y);
    if (row < known_.size()) known_[row] = false;
}

bool RowColours::Uses(const IndexedImage& image, int y, const ColourSet& colours) {
    const auto rows = static_cast<std::size_t>(image.height);
    if (known_.size() != rows) {
        known_.assign(rows, false);
        sets_.resize(rows);
    }
    const auto row = static_cast<std::size_t>(y);
    ColourSet& set = sets_[row];
    if (!known_[row]) {
        set = {};
        const std::uint8_t* pixels = &image.pixels[row * static_cast<std::size_t>(image.width)];
        for (int x = 0; x < image.width; ++x) set[pixels[x] >> 6] |= 1ULL << (pixels[x] & 63);
        known_[row] = true;
    }
    return ((set[0] & colours[0]) | (set[1] & colours[1]) | (set[2] & colours[2]) |
            (set[3] & colours[3])) != 0;
}

void UpdateShown(const std::uint8_t* pixels, const std::array<std::uint8_t, 768>& rgb,
                 IndexedImage& shown, ScreenDamage& damage, RowColours& colours) {
    damage.rows.assign(static_cast<std::size_t>(shown.height), {0, 0});
    damage.runs.clear();
    damage.all = false;
    damage.any = false;
    // A fade changes colours, not indices: only pixels of the changed colours need drawing.
    ColourSet recoloured{};
    const bool coloursChanged = rgb != shown.rgb;
    for (std::size_t i = 0; coloursChanged && i < 256; ++i) {
        if (rgb[i * 3] != shown.rgb[i * 3] || rgb[i * 3 + 1] != shown.rgb[i * 3 + 1] ||
            rgb[i * 3 + 2] != shown.rgb[i * 3 + 2]) {
            recoloured[i >> 6] |= 1ULL << (i & 63);
        }
    }
    const bool anyRecoloured = (recoloured[0] | recoloured[1] | recoloured[2] | recoloured[3]) != 0;
    shown.rgb = rgb;
    const auto width = static_cast<std::size_t>(shown.width);
    for (int y = 0; y < shown.height; ++y) {
        const std::uint8_t* a = pixels + y * width;
        std::uint8_t* b = &shown.pixels[y * width];
        const auto [first, last] =
            a == b ? std::pair{width, width} : Difference(a, b, 0, width, y, damage.runs);
        if (first < last) {
            std::memcpy(b + first, a + first, last - first);
            colours.Forget(y);
        }
        std::pair<int, int> span{static_cast<int>(first), static_cast<int>(last)};
        if (anyRecoloured && colours.Uses(shown, y, recoloured)) {
            std::size_t from = 0;
            while (!Contains(recoloured, b[from])) ++from;
            std::size_t to = width;
            while (!Contains(recoloured, b[to - 1])) --to;
            span = JoinSpans(span, {static_cast<int>(from), static_cast<int>(to)});
            damage.runs.push_back({y, static_cast<int>(from), static_cast<int>(to)});
        }
        if (span.first >= span.second) continue;
        damage.rows[static_cast<std::size_t>(y)] = span;
        damage.any = true;
    }
}

const ScreenDamage& ShownScreen::Update(const platform::VgaAdapter& adapter, std::uint64_t number) {
    retrace_ = number;
    const bool graphics = adapter.Graphics();
    const int width = graphics ? platform::kScreenWidth : platform::kTextColumns * 9;
    const bool fresh = !haveScreen_ || shown_.width != width;
    const bool recoloured = fresh || adapter.Dac() != dac_;
    if (recoloured) {
        dac_ = adapter.Dac();
        for (std::size_t i = 0; i < rgb_.size(); ++i) rgb_[i] = Widen6(dac_[i]);
    }
    damage_.any = damage_.all = false;
    damage_.runs.clear();
    // What the text screen is drawn from; not made at all in mode 13h, where it would be 4 KB
    // cleared every frame for nothing.
    std::optional<TextScreenState> state;
    if (!graphics) state = TextScreenState::Of(adapter, number);
    bool compared = true;
    if (fresh) {
        CaptureScreen(adapter, number, shown_);
        colours_.Forget();
        damage_.any = damage_.all = true;
        compared = false;
    } else if (graphics) {
        UpdateShown(adapter.VideoMemory().data(), rgb_, shown_, damage_, colours_);
    } else if (!(*state == text_)) {
        // Drawing the text screen costs more than comparing what it is drawn from.
        CaptureScreen(adapter, number, captured_);
        UpdateShown(captured_.pixels.data(), rgb_, shown_, damage_, colours_);
    } else if (recoloured) {
        UpdateShown(shown_.pixels.data(), rgb_, shown_, damage_, colours_);  // a fade
    } else {
        compared = false;
    }
    if (!compared) damage_.rows.assign(static_cast<std::size_t>(shown_.height), {0, 0});
    if (state) text_ = *state;
    haveScreen_ = true;
    return damage_;
}

}  // namespace hosts
