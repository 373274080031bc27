// The modelled VGA card: video memory, text screen, DAC, attribute palette, the BIOS's mode set
// and teletype.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/registers.h"
#include "platform/video.h"

namespace platform {

constexpr int kTextColumns = 80;
constexpr int kTextRows = 25;
constexpr int kGraphicsColumns = 40;  // the BIOS teletype's 8x8 cells in mode 13h
constexpr int kGraphicsRows = 25;
// DOS's console text in graphics mode: white (colour 15) on black cells, as DOSBox draws it.
constexpr std::uint8_t kTeletypeColour = 15;

struct TextCell {
    std::uint8_t character = ' ';
    std::uint8_t attribute = 0x07;
};

class VgaAdapter {
  public:
    VgaAdapter();

    // BIOS mode set: clears the screen, homes the cursor, loads the mode's default colours.
    // Modes other than 2, 3 and 13h are ignored.
    void SetMode(std::uint8_t mode);
    bool Graphics() const { return mode_ == kModeGraphics; }
    std::uint8_t Mode() const { return mode_; }

    // The DAC: components keep their low 6 bits.
    void SetDacEntry(std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue);
    const std::array<std::uint8_t, 768>& Dac() const { return dac_; }

    // The DAC ports 3C7h (read index), 3C8h (write index) and 3C9h (data).
    void PortOut(std::uint16_t port, std::uint8_t value);
    std::uint8_t PortIn(std::uint16_t port);

    // The video BIOS (interrupt 10h): mode set, DAC entry and block, teletype output.
    void Interrupt10(platform::Registers& regs);

    // Console output at the cursor in the active mode: text cells in text mode, 8x8 glyphs in
    // colour 15 on black in graphics mode (cells not written keep the picture). Handles CR, LF, BS
    // and BEL, wraps and scrolls (in graphics mode the whole picture moves up 8 rows and the new
    // line is black).
    void Teletype(std::uint8_t character, std::uint8_t attribute);

    std::array<std::uint8_t, kVideoBytes>& VideoMemory() { return video_; }
    const std::array<std::uint8_t, kVideoBytes>& VideoMemory() const { return video_; }
    std::array<TextCell, kTextColumns * kTextRows>& TextCells() { return cells_; }
    const std::array<TextCell, kTextColumns * kTextRows>& TextCells() const { return cells_; }
    const std::array<std::uint8_t, 16>& AttributePalette() const { return attributes_; }

    int CursorRow() const { return cursorRow_; }
    int CursorColumn() const { return cursorColumn_; }
    void SetCursor(int row, int column);
    std::uint8_t AttributeAtCursor() const;

    // The DAC entries each mode's BIOS mode set loads.
    static const std::array<std::uint8_t, 768>& DefaultTextDac();
    static const std::array<std::uint8_t, 768>& DefaultGraphicsDac();

  private:
    void LineFeed();
    void DrawGraphicsGlyph(std::uint8_t character, int row, int column);

    std::uint8_t mode_ = kModeText80;
    std::array<std::uint8_t, kVideoBytes> video_{};
    std::array<TextCell, kTextColumns * kTextRows> cells_{};
    std::array<std::uint8_t, 768> dac_{};
    std::array<std::uint8_t, 16> attributes_{};
    int cursorRow_ = 0;
    int cursorColumn_ = 0;
    // Port state: the index of the next component read or written and which component comes next.
    std::uint8_t readIndex_ = 0;
    std::uint8_t readComponent_ = 0;
    std::uint8_t writeIndex_ = 0;
    std::uint8_t writeComponent_ = 0;
    std::array<std::uint8_t, 3> writeLatch_{};
};

// The 8x8 glyphs the BIOS draws with in graphics mode (code points 0-127; ASCII from a VGA-style
// font).
const std::array<std::array<std::uint8_t, 8>, 128>& Font8x8();
// The 8x16 glyphs of text mode, drawn in 9x16 cells by the hosts.
const std::array<std::array<std::uint8_t, 16>, 256>& Font8x16();

}  // namespace platform
