// Console text: at the cursor of the active mode, and every byte to the host's standard output.
#include "platform/console.h"

#include "platform/machine.h"

namespace platform {

void TextColor(std::uint8_t colour) {
    Machine& m = Machine::Current();
    m.textAttribute = static_cast<std::uint8_t>((m.textAttribute & 0xF0) | (colour & 0x0F));
}

void WriteRaw(std::string_view text) {
    Machine& m = Machine::Current();
    m.Trace(ConsoleEvent{text});
    m.host.ConsoleBytes(text);
    for (const char c : text) m.vga.Teletype(static_cast<std::uint8_t>(c), m.textAttribute);
}

void Write(std::string_view text) {
    if (Machine::Current().keyboard.breakPending) BreakStop();
    WriteRaw(text);
}

void WriteLn(std::string_view text) {
    if (Machine::Current().keyboard.breakPending) BreakStop();
    std::string line(text);
    line += "\r\n";
    WriteRaw(line);
}

}  // namespace platform
