// Process end, the run-time error line and the Ctrl-Break stop.
#include "platform/process.h"

#include <cstdio>

#include "platform/console.h"
#include "platform/machine.h"

namespace platform {

void Halt(int status) {
    Machine& m = Machine::Current();
    // Traced before the throw, which is the last thing this function does, so the host learns the
    // status too.
    m.Trace(HaltEvent{status});
    throw ProcessEnd{status};
}

void RuntimeError(std::uint16_t code, CodePlace place) {
    char line[64];
    // Error 2 at segment 12h, offset 3Ah prints as 002 at 0012:003A.
    std::snprintf(line, sizeof line, "Runtime error %03u at %04X:%04X.\r\n", unsigned{code},
                  unsigned{place.segment}, unsigned{place.offset});
    WriteRaw(line);
    Halt(code);
}

void BreakStop() {
    WriteRaw("^C\r\n");
    Halt(255);
}

}  // namespace platform
