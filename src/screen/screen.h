// What the monitor shows: the adapter's state as an indexed image with the DAC as its palette.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/vga_adapter.h"

namespace hosts {

struct IndexedImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;     // width x height DAC indices
    std::array<std::uint8_t, 768> rgb{};  // the DAC widened to 8 bits per component
};

// 6-bit DAC component to 8 bits: (v * 255 + 31) / 63.
constexpr std::uint8_t Widen6(std::uint8_t v) {
    return static_cast<std::uint8_t>((unsigned{v} * 255U + 31U) / 63U);
}

// Mode 13h: 320x200 of video memory. Text mode: 720x400 of 9x16 cells; the cursor blinks with the
// retrace count (on for 8 retraces, off for 8).
void CaptureScreen(const platform::VgaAdapter& adapter, std::uint64_t retrace, IndexedImage& image);

// The cursor's blink at a retrace: on for 8 retraces, off for 8.
constexpr bool CursorShown(std::uint64_t retrace) {
    return (retrace % 16) < 8;
}

// What a text screen is drawn from, so that a screen that has not changed is not drawn again
// (drawing it costs more than comparing this).
struct TextScreenState {
    std::array<platform::TextCell, platform::kTextColumns * platform::kTextRows> cells{};
    std::array<std::uint8_t, 16> attributes{};
    int cursorRow = -1, cursorColumn = -1;
    bool cursorOn = false;

    static TextScreenState Of(const platform::VgaAdapter& adapter, std::uint64_t retrace);
    bool operator==(const TextScreenState& other) const;
};

// The image as 8-bit RGB (width x height x 3).
void ToRgb(const IndexedImage& image, std::vector<std::uint8_t>& rgb);

// What changed on a screen since it was last shown: per row, the columns [first, last) whose
// index or colour changed (first == last: nothing); every row when `all`. `runs` says the same in
// finer pieces, row by row: stars change a few pixels all across a row, and a window that draws
// only the runs draws a fraction of what the rows' spans cover.
struct ScreenDamage {
    struct Run {
        int y = 0;
        int first = 0;
        int last = 0;
    };
    bool any = false;
    bool all = false;
    std::vector<std::pair<int, int>> rows;
    std::vector<Run> runs;  // within the rows' spans, covering every changed pixel
};

// A set of the 256 colour indices.
using ColourSet = std::array<std::uint64_t, 4>;

// Which colours each row of a shown image uses, so that a fade finds the pixels of the colours it
// changed without reading every pixel of every frame: a row is read again only after its pixels
// changed. Forget everything whenever the image is replaced other than through UpdateShown.
class RowColours {
  public:
    void Forget() { known_.clear(); }
    // Row `y` of `image` changed.
    void Forget(int y);
    // Whether row `y` of `image` uses any colour of `colours`.
    bool Uses(const IndexedImage& image, int y, const ColourSet& colours);

  private:
    std::vector<ColourSet> sets_;
    std::vector<bool> known_;
};

// Brings `shown` up to the screen `pixels` (of shown's size) in colours `rgb` (shown's own
// pixels may be passed: a change of colours only), and notes in `damage` what changed. `colours`
// belongs to `shown`.
void UpdateShown(const std::uint8_t* pixels, const std::array<std::uint8_t, 768>& rgb,
                 IndexedImage& shown, ScreenDamage& damage, RowColours& colours);

// The screen as the monitor showed it last, brought up to the adapter's at each retrace, and what
// changed with it: the window and the page draw only that.
class ShownScreen {
  public:
    // The screen as it stands at retrace `number` (the text cursor blinks with it), and what
    // changed since the previous call: everything (`all`) the first time and when the mode's width
    // changes. `rows` has a span for each row of the image (empty where nothing changed).
    const ScreenDamage& Update(const platform::VgaAdapter& adapter, std::uint64_t number);

    const IndexedImage& Image() const { return shown_; }
    std::uint64_t Retrace() const { return retrace_; }
    bool HasScreen() const { return haveScreen_; }

  private:
    IndexedImage shown_;
    RowColours colours_;
    ScreenDamage damage_;
    IndexedImage captured_;                // a text screen drawn anew
    TextScreenState text_;                 // what the text screen shown was drawn from
    std::array<std::uint8_t, 768> dac_{};  // the DAC shown_ was made with, and widened
    std::array<std::uint8_t, 768> rgb_{};
    bool haveScreen_ = false;
    std::uint64_t retrace_ = 0;
};

}  // namespace hosts
