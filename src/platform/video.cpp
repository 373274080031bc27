// The video services: calls reach the machine's VGA card, and mode sets and DAC writes are traced.
#include "platform/video.h"

#include <string>

#include "platform/machine.h"

namespace platform {

void VideoInterrupt(Registers& regs) {
    Machine& m = Machine::Current();
    const std::uint8_t function = regs.ah();
    if (function == 0x00) {
        m.vga.Interrupt10(regs);
        m.Trace("mode", "\"mode\":" + std::to_string(regs.al()));
        return;
    }
    m.vga.Interrupt10(regs);
    if (function == 0x10 && regs.al() == 0x10) {
        m.Trace("dac_bios", "\"index\":" + std::to_string(regs.bx & 0xFF) + ",\"rgb\":[" +
                                std::to_string(regs.dx >> 8) + "," + std::to_string(regs.cx >> 8) +
                                "," + std::to_string(regs.cx & 0xFF) + "]");
    } else if (function == 0x10 && regs.al() == 0x12) {
        m.Trace("dac_block",
                "\"first\":" + std::to_string(regs.bx) + ",\"count\":" + std::to_string(regs.cx));
    }
}

void OutPort(std::uint16_t port, std::uint8_t value) {
    Machine::Current().vga.PortOut(port, value);
}

std::uint8_t InPort(std::uint16_t port) {
    return Machine::Current().vga.PortIn(port);
}

std::uint8_t* VideoMemory() {
    return Machine::Current().vga.VideoMemory().data();
}

}  // namespace platform
