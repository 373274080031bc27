// What the machine reports of a run as it goes: one typed event per BIOS, DOS or driver call that
// matters, for the host's trace and for scripts that follow the run.
#pragma once

#include <cstdint>
#include <string_view>
#include <variant>

namespace platform {

// A far call into the music driver (entry 0-6) and what it returned.
struct DriverCallEvent {
    int entry = 0;
    std::uint16_t offset = 0;
    bool gate = false;      // a gate stood at the target and ran
    std::string_view name;  // entry 2 only: the tune's name as DS:DX held it
    bool carry = false;
    std::uint16_t ax = 0;
};
// A timed wait of `ms` milliseconds.
struct WaitEvent {
    std::uint32_t ms = 0;
};
// Text written to the console (valid only while the event is handled).
struct ConsoleEvent {
    std::string_view text;
};
// The process ended with `status`.
struct HaltEvent {
    int status = 0;
};
// A key read returned `character` (0 for a key without one; its scan code comes next).
struct KeyReadEvent {
    std::uint8_t character = 0;
};
// A BIOS mode set (AL as the caller gave it).
struct ModeEvent {
    std::uint8_t mode = 0;
};
// A BIOS single DAC entry write, the components as the caller gave them.
struct DacEntryEvent {
    std::uint8_t index = 0;
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};
// A BIOS DAC block write of `count` entries from `first`.
struct DacBlockEvent {
    std::uint16_t first = 0;
    std::uint16_t count = 0;
};

using TraceData = std::variant<DriverCallEvent, WaitEvent, ConsoleEvent, HaltEvent, KeyReadEvent,
                               ModeEvent, DacEntryEvent, DacBlockEvent>;

struct TraceEvent {
    std::uint64_t retrace = 0;  // the retraces passed when it happened
    TraceData what;
};

}  // namespace platform
