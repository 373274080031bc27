// The machine: construction, the current-machine pointer, the DOS start screen and trace stamping.
#include "platform/machine.h"

#include <stdexcept>

namespace platform {

namespace {
Machine* current = nullptr;
}

Machine::Machine(Host& hostRef, const MachineOptions& options)
    : host(hostRef), heap(options.heapBytes), fixedSeed(options.seed), previous_(current) {
    files.folder = options.dataFolder;
    clock.paced = options.paced;
    clock.startTimeOfDayUs = options.timeOfDayUs;
    textAttribute = 0x07;
    current = this;
}

Machine::~Machine() {
    current = previous_;
}

Machine& Machine::Current() {
    if (current == nullptr) throw std::logic_error("no machine is switched on");
    return *current;
}

bool Machine::HasCurrent() {
    return current != nullptr;
}

void Machine::ShowDosPrompt(std::string_view command) {
    for (const char c : std::string_view("C:\\ZUV>")) {
        vga.Teletype(static_cast<std::uint8_t>(c), 0x07);
    }
    for (const char c : command) vga.Teletype(static_cast<std::uint8_t>(c), 0x07);
    vga.Teletype('\r', 0x07);
    vga.Teletype('\n', 0x07);
    textAttribute = vga.AttributeAtCursor();
}

void Machine::Trace(const TraceData& what) {
    host.Trace(TraceEvent{clock.Retraces(), what});
}

}  // namespace platform
