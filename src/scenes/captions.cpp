// The caption table of scene one and the drawing of one caption into the back buffer.
#include "scenes/captions.h"

#include <algorithm>
#include <array>

#include "vga/font.h"
#include "vga/pixels.h"

namespace scenes {

namespace {

constexpr std::int16_t kCaptionRow = 162;
// A text of the intro's language holds at most 255 characters.
constexpr std::size_t kMaxTextLength = 255;

// Slot 22 holds the same text as slot 9, and the five blank slots one single space.
constexpr std::string_view kThe = "the";
constexpr std::string_view kBlank = " ";

constexpr std::array<std::string_view, kCaptionSlots> kCaptions = {
    "Hi",        "Time Flies", "And",    "so do we", "This is",   "just a",  "little",
    "piece for", kThe,         "Drumli", "party",    kBlank,      "It will", "not be",
    "released",  "for the",    "public", "Sorry",    "Frax",      "zenk",    "and",
    kThe,        "mirk",       "gloms",  "torpa",    "bo kua",    "amiga",   "stinkar",
    kBlank,      kBlank,       kBlank,   kBlank,     "Press key",
};

}  // namespace

std::string_view CaptionText(std::uint8_t index) {
    if (index < 1 || index > kCaptionSlots) return {};
    return kCaptions[index - 1U];
}

void CaptionWord(std::uint8_t index) {
    if (index >= 1 && index <= kCaptionSlots) DrawCaption(kCaptions[index - 1U]);
}

void DrawCaption(std::string_view text) {
    // Unsigned 16-bit arithmetic throughout: a caption wider than the screen wraps the difference
    // and lands far to the right, out of sight. The rule counts `width` pixels a character and
    // leaves out the two gap columns and the glyph's one-column offset, so a short word sits a
    // little left of the middle.
    const auto length = static_cast<std::uint16_t>(std::min(text.size(), kMaxTextLength));
    const auto wide = static_cast<std::uint16_t>(vga::Font().width * length);
    const auto rest = static_cast<std::uint16_t>(320U - wide);
    const auto x = static_cast<std::int16_t>(static_cast<std::uint16_t>((rest >> 1) - 9U));
    vga::DrawText(x, kCaptionRow, text, vga::BackBuffer());
}

}  // namespace scenes
