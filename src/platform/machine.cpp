// The machine: construction, the current-machine pointer, the DOS start screen and trace stamping.
#include "platform/machine.h"

#include <stdexcept>

namespace platform {

namespace {

Machine* current = nullptr;

constexpr std::string_view kDosPrompt = "C:\\ZUV>";

void Type(VgaAdapter& vga, std::string_view text) {
    for (const char c : text) vga.Teletype(static_cast<std::uint8_t>(c), 0x07);
}

}  // namespace

Machine::Machine(Host& hostRef, const MachineOptions& options)
    : host(hostRef), heap(options.heapBytes), fixedSeed(options.seed), previous_(current) {
    files.folder = options.dataFolder;
    clock.paced = options.paced;
    clock.startTimeOfDayUs = options.timeOfDayUs;
    textAttribute = 0x07;
    current = this;
}

Machine::~Machine() {
    // The heap gives every block back as the machine ends: what stands behind far calls lets go
    // of them first, as FreeMem has it do.
    if (gates != nullptr) {
        heap.ForEachBlock([this](const std::uint8_t* block, std::uint32_t size) {
            gates->LetGoOfBlock(block, size);
        });
    }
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
    Type(vga, kDosPrompt);
    Type(vga, command);
    Type(vga, "\r\n");
    textAttribute = vga.AttributeAtCursor();
}

void Machine::ReturnToDos() {
    Type(vga, "\r\n");
    Type(vga, kDosPrompt);
}

void Machine::Trace(const TraceData& what) {
    host.Trace(TraceEvent{clock.Retraces(), what});
}

}  // namespace platform
