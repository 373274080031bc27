// The processor registers that pass through BIOS calls and far calls into loaded code.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

struct Registers {
    std::uint16_t ax = 0;
    std::uint16_t bx = 0;
    std::uint16_t cx = 0;
    std::uint16_t dx = 0;
    // The far pointer a call takes (ES:DX for the DAC block call, DS:DX for a file name). Our model
    // keeps the bytes addressable behind it, so a callee can never read past the caller's buffer.
    const std::uint8_t* pointer = nullptr;
    std::size_t pointerLimit = 0;
    bool carry = false;

    std::uint8_t ah() const { return static_cast<std::uint8_t>(ax >> 8); }
    std::uint8_t al() const { return static_cast<std::uint8_t>(ax & 0xFF); }
    void SetAx(std::uint8_t high, std::uint8_t low) {
        ax = static_cast<std::uint16_t>((high << 8) | low);
    }
};

}  // namespace platform
