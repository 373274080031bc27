// Video modes and the DAC through the video BIOS and the DAC ports; the saved palette and fades.
#include "vga/palette.h"

#include "platform/registers.h"
#include "platform/video.h"

namespace vga {

namespace {
Palette savedPalette{};
}

Palette& SavedPalette() {
    return savedPalette;
}
void ResetPaletteState() {
    savedPalette.fill(0);
}

void SetVideoMode(std::uint8_t mode) {
    platform::Registers regs;
    regs.SetAx(0x00, mode);
    platform::VideoInterrupt(regs);
}

void SetDacBlock(Palette palette) {
    // `palette` is our own copy (taken by value); the BIOS reads it through ES:DX. The count is
    // 255, not 256: entry 255 is never set.
    platform::Registers regs;
    regs.SetAx(0x10, 0x12);
    regs.bx = 0;
    regs.cx = 255;
    regs.pointer = palette.data();
    regs.pointerLimit = palette.size();
    platform::VideoInterrupt(regs);
}

void SetDacColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t index) {
    platform::Registers regs;
    regs.SetAx(0x10, 0x10);
    regs.bx = index;
    regs.dx = static_cast<std::uint16_t>(red << 8);
    regs.cx = static_cast<std::uint16_t>((green << 8) | blue);
    platform::VideoInterrupt(regs);
}

void ReadDacColor(std::uint8_t index, std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue) {
    platform::OutPort(0x3C7, index);
    red = platform::InPort(0x3C9);
    green = platform::InPort(0x3C9);
    blue = platform::InPort(0x3C9);
}

void WriteDacColor(std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    platform::OutPort(0x3C8, index);
    platform::OutPort(0x3C9, red);
    platform::OutPort(0x3C9, green);
    platform::OutPort(0x3C9, blue);
}

void CapturePalette() {
    for (int i = 0; i < 256; ++i) {
        const auto index = static_cast<std::uint8_t>(i);
        ReadDacColor(index, savedPalette[i * 3], savedPalette[i * 3 + 1], savedPalette[i * 3 + 2]);
    }
}

void ApplyFadeLevel(std::uint8_t level) {
    for (int i = 0; i < 256; ++i) {
        std::uint8_t scaled[3];
        for (int c = 0; c < 3; ++c) {
            // Unsigned 16-bit product, quotient taken as a byte.
            const auto product = static_cast<std::uint16_t>(savedPalette[i * 3 + c] * level);
            scaled[c] = static_cast<std::uint8_t>(product / 64);
        }
        WriteDacColor(static_cast<std::uint8_t>(i), scaled[0], scaled[1], scaled[2]);
    }
}

}  // namespace vga
