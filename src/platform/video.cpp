// The video services: calls reach the machine's VGA card, and mode sets and DAC writes are traced.
#include "platform/video.h"

#include "platform/machine.h"

namespace platform {

void VideoInterrupt(Registers& regs) {
    Machine& m = Machine::Current();
    const std::uint8_t function = regs.ah();
    if (function == 0x00) {
        m.vga.Interrupt10(regs);
        // AL is traced as given, bit 7 included, and also when the card ignored the mode.
        m.Trace(ModeEvent{regs.al()});
        return;
    }
    m.vga.Interrupt10(regs);
    if (function == 0x10 && regs.al() == 0x10) {
        m.Trace(DacEntryEvent{
            static_cast<std::uint8_t>(regs.bx & 0xFF), static_cast<std::uint8_t>(regs.dx >> 8),
            static_cast<std::uint8_t>(regs.cx >> 8), static_cast<std::uint8_t>(regs.cx & 0xFF)});
    } else if (function == 0x10 && regs.al() == 0x12) {
        // CX is the count asked for; the card writes fewer when the caller's block is shorter.
        m.Trace(DacBlockEvent{regs.bx, regs.cx});
    }
}

// Port writes leave no trace event, unlike DAC writes through the BIOS.
void OutPort(std::uint16_t port, std::uint8_t value) {
    Machine::Current().vga.PortOut(port, value);
}

std::uint8_t InPort(std::uint16_t port) {
    return Machine::Current().vga.PortIn(port);
}

// The pointer leads into the current machine's own array, so it must not be used after that
// machine ends.
std::uint8_t* VideoMemory() {
    return Machine::Current().vga.VideoMemory().data();
}

}  // namespace platform
