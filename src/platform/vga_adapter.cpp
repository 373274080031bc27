// The modelled VGA card: its default colours, mode set, DAC ports, BIOS calls and teletype.
#include "platform/vga_adapter.h"

#include <algorithm>

namespace platform {

namespace {

// Fills only the first 64 entries, 192 of the 768 bytes; entries 64-255 stay black from the zero
// initialisation.
std::array<std::uint8_t, 768> MakeTextDac() {
    // The 64 EGA-style colours: bits 0-2 are blue, green and red at 2/3, bits 3-5 the same at 1/3.
    std::array<std::uint8_t, 768> dac{};
    for (int i = 0; i < 64; ++i) {
        // Entry 20 (binary 010100) has bit 2 for red at 42 and bit 4 for green at 21, which gives
        // (42, 21, 0), a brown. Both bits of a component add up to 63, the 6-bit maximum.
        const auto component = [i](int high, int low) {
            return static_cast<std::uint8_t>(((i >> high) & 1) * 42 + ((i >> low) & 1) * 21);
        };
        dac[i * 3 + 0] = component(2, 5);
        dac[i * 3 + 1] = component(1, 4);
        dac[i * 3 + 2] = component(0, 3);
    }
    return dac;
}

std::array<std::uint8_t, 768> MakeGraphicsDac() {
    std::array<std::uint8_t, 768> dac{};
    // 0-15: the sixteen text colours.
    const std::array<std::uint8_t, 768> text = MakeTextDac();
    // Colour 6 takes entry 20, the brown, where entry 6 would be a dark yellow (42, 42, 0).
    // Colours 8-15 take 56-63, whose bits 3-5 add 21 to each component.
    constexpr std::array<int, 16> kEgaIndex = {0,  1,  2,  3,  4,  5,  20, 7,
                                               56, 57, 58, 59, 60, 61, 62, 63};
    for (int i = 0; i < 16; ++i) {
        for (int c = 0; c < 3; ++c) dac[i * 3 + c] = text[kEgaIndex[i] * 3 + c];
    }
    // 16-31: a grey ramp.
    constexpr std::array<std::uint8_t, 16> kGreys = {0,  5,  8,  11, 14, 17, 20, 24,
                                                     28, 32, 36, 40, 45, 50, 56, 63};
    for (int i = 0; i < 16; ++i) {
        for (int c = 0; c < 3; ++c) dac[(16 + i) * 3 + c] = kGreys[i];
    }
    // 32-247: 24 hues at three saturations and three intensities. Each hue walks the colour circle
    // from blue through magenta, red, yellow, green and cyan; `a` holds the five component steps.
    constexpr std::array<std::array<std::uint8_t, 5>, 9> kSteps = {{
        {0, 16, 31, 47, 63},
        {31, 39, 47, 55, 63},
        {45, 49, 54, 58, 63},
        {0, 7, 14, 21, 28},
        {14, 17, 21, 24, 28},
        {20, 22, 24, 26, 28},
        {0, 4, 8, 12, 16},
        {8, 10, 12, 14, 16},
        {11, 12, 13, 15, 16},
    }};
    constexpr std::array<std::array<std::uint8_t, 3>, 24> kHue = {{
        {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
        {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
        {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4},
    }};
    int entry = 32;
    // Nine rows of 24 hues make 216 entries, 32 to 247. Entry 32 is row 0 with hue {0, 0, 4}, so
    // (0, 0, 63); entry 56 starts row 1 with the same hue, so (31, 31, 63).
    for (const auto& steps : kSteps) {
        for (const auto& hue : kHue) {
            for (int c = 0; c < 3; ++c) dac[entry * 3 + c] = steps[hue[c]];
            ++entry;
        }
    }
    // 248-255 stay black.
    return dac;
}

// The numbers match kEgaIndex, which copies the same colours straight into graphics entries 0-15;
// change both lists together, or the sixteen colours differ between the modes.
constexpr std::array<std::uint8_t, 16> kDefaultAttributes = {0,  1,  2,  3,  4,  5,  20, 7,
                                                             56, 57, 58, 59, 60, 61, 62, 63};

}  // namespace

// Built on the first call and kept until the program ends, so the reference stays valid; SetMode
// copies it, and later DAC writes leave the defaults alone.
const std::array<std::uint8_t, 768>& VgaAdapter::DefaultTextDac() {
    static const std::array<std::uint8_t, 768> dac = MakeTextDac();
    return dac;
}

const std::array<std::uint8_t, 768>& VgaAdapter::DefaultGraphicsDac() {
    static const std::array<std::uint8_t, 768> dac = MakeGraphicsDac();
    return dac;
}

VgaAdapter::VgaAdapter() {
    SetMode(kModeText80);
}

void VgaAdapter::SetMode(std::uint8_t mode) {
    const bool known = mode == kModeText80Grey || mode == kModeText80 || mode == kModeGraphics;
    if (!known) return;
    // Stored before the DAC is chosen below, because Graphics() reads mode_.
    mode_ = mode;
    video_.fill(0);
    cells_.fill(TextCell{});
    cursorRow_ = 0;
    cursorColumn_ = 0;
    attributes_ = kDefaultAttributes;
    dac_ = Graphics() ? DefaultGraphicsDac() : DefaultTextDac();
}

void VgaAdapter::SetDacEntry(std::uint8_t index, std::uint8_t red, std::uint8_t green,
                             std::uint8_t blue) {
    // The mask wraps rather than clamps: 63 stays 63, but 64 becomes 0.
    dac_[index * 3 + 0] = red & 0x3F;
    dac_[index * 3 + 1] = green & 0x3F;
    dac_[index * 3 + 2] = blue & 0x3F;
}

void VgaAdapter::PortOut(std::uint16_t port, std::uint8_t value) {
    switch (port) {
        case 0x3C7:
            readIndex_ = value;
            readComponent_ = 0;
            break;
        case 0x3C8:
            // A new index also drops a triple begun but not finished.
            writeIndex_ = value;
            writeComponent_ = 0;
            break;
        case 0x3C9:
            // The DAC takes an entry once all three components have arrived, then moves on.
            writeLatch_[writeComponent_] = value;
            if (++writeComponent_ == 3) {
                SetDacEntry(writeIndex_, writeLatch_[0], writeLatch_[1], writeLatch_[2]);
                writeComponent_ = 0;
                // The index is 8 bits wide and wraps from 255 to 0. After index 5, six data bytes
                // fill entries 5 and 6.
                ++writeIndex_;
            }
            break;
        default:
            break;
    }
}

std::uint8_t VgaAdapter::PortIn(std::uint16_t port) {
    if (port != 0x3C9) return 0xFF;
    // Reading has its own index and component, so it does not disturb a write under way; the value
    // is fetched before they advance.
    const std::uint8_t value = dac_[readIndex_ * 3 + readComponent_];
    if (++readComponent_ == 3) {
        readComponent_ = 0;
        ++readIndex_;
    }
    return value;
}

void VgaAdapter::Interrupt10(Registers& regs) {
    const std::uint8_t function = regs.ah();
    if (function == 0x00) {
        // Bit 7 of AL is dropped: 93h sets mode 13h, and the screen is cleared all the same.
        SetMode(regs.al() & 0x7F);
    } else if (function == 0x0E) {
        Teletype(regs.al(), static_cast<std::uint8_t>(regs.bx & 0xFF));
    } else if (function == 0x10 && regs.al() == 0x10) {
        SetDacEntry(
            static_cast<std::uint8_t>(regs.bx & 0xFF), static_cast<std::uint8_t>(regs.dx >> 8),
            static_cast<std::uint8_t>(regs.cx >> 8), static_cast<std::uint8_t>(regs.cx & 0xFF));
    } else if (function == 0x10 && regs.al() == 0x12) {
        // Block set: CX entries from BX, three bytes each from ES:DX; never past the caller's
        // block.
        const std::size_t available = regs.pointer == nullptr ? 0 : regs.pointerLimit / 3;
        // With a limit of 10 bytes at most three entries are written, whatever CX asks for; a null
        // pointer writes none.
        const std::size_t count = std::min<std::size_t>(regs.cx, available);
        for (std::size_t i = 0; i < count; ++i) {
            // Indices wrap: BX 254 with four entries fills 254, 255, 0 and 1.
            const auto index = static_cast<std::uint8_t>((regs.bx + i) & 0xFF);
            SetDacEntry(index, regs.pointer[i * 3], regs.pointer[i * 3 + 1],
                        regs.pointer[i * 3 + 2]);
        }
    }
}

void VgaAdapter::SetCursor(int row, int column) {
    cursorRow_ = std::clamp(row, 0, kTextRows - 1);
    // The clamps keep the later indexing of cells_ and video_ in range: row 30, column 60 becomes
    // 24, 39 in graphics mode.
    cursorColumn_ = std::clamp(column, 0, (Graphics() ? kGraphicsColumns : kTextColumns) - 1);
}

std::uint8_t VgaAdapter::AttributeAtCursor() const {
    return cells_[cursorRow_ * kTextColumns + cursorColumn_].attribute;
}

void VgaAdapter::LineFeed() {
    // The column is kept; on the bottom row the contents move up instead and the cursor stays.
    if (cursorRow_ < kTextRows - 1) {
        ++cursorRow_;
        return;
    }
    if (Graphics()) {
        std::copy(video_.begin() + kScreenWidth * 8, video_.end(), video_.begin());
        std::fill(video_.end() - kScreenWidth * 8, video_.end(), 0);
    } else {
        // Scrolling fills the new line with the attribute at the cursor, as the BIOS does.
        const TextCell blank{' ', cells_[cursorRow_ * kTextColumns + cursorColumn_].attribute};
        std::copy(cells_.begin() + kTextColumns, cells_.end(), cells_.begin());
        std::fill(cells_.end() - kTextColumns, cells_.end(), blank);
    }
}

void VgaAdapter::DrawGraphicsGlyph(std::uint8_t character, int row, int column) {
    // The font has 128 glyphs, so C1h draws as 41h, 'A'.
    const auto& glyph = Font8x8()[character & 0x7F];
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            // Bit 7 is the leftmost pixel; clear bits write 0 and so cover the picture within the
            // cell.
            const bool on = (glyph[y] >> (7 - x)) & 1;
            video_[(row * 8 + y) * kScreenWidth + column * 8 + x] = on ? kTeletypeColour : 0;
        }
    }
}

void VgaAdapter::Teletype(std::uint8_t character, std::uint8_t attribute) {
    const int columns = Graphics() ? kGraphicsColumns : kTextColumns;
    switch (character) {
        case '\r':
            cursorColumn_ = 0;
            return;
        case '\n':
            LineFeed();
            return;
        case 0x08:
            if (cursorColumn_ > 0) --cursorColumn_;
            return;
        case 0x07:
            return;
        default:
            break;
    }
    if (Graphics()) {
        DrawGraphicsGlyph(character, cursorRow_, cursorColumn_);
    } else {
        cells_[cursorRow_ * kTextColumns + cursorColumn_] = TextCell{character, attribute};
    }
    if (++cursorColumn_ >= columns) {
        // The wrap comes at once after the last column, so a character at row 24, column 79
        // scrolls the text screen. The column is zeroed first, so LineFeed takes its blank
        // attribute from the bottom row's first cell.
        cursorColumn_ = 0;
        LineFeed();
    }
}

}  // namespace platform
