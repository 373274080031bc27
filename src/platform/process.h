// Process end: Halt unwinds to the host with an exit status; the run-time error stop.
#pragma once

#include <cstdint>

namespace platform {

// Where in the program a failing operation sits, printed as SSSS:OOOO in the run-time error line.
// Each operation that can fail has its own fixed place.
struct CodePlace {
    std::uint16_t segment = 0;
    std::uint16_t offset = 0;
};

// Thrown by Halt; only main and tests catch it.
struct ProcessEnd {
    int status = 0;
};

[[noreturn]] void Halt(int status);
// Writes "Runtime error NNN at SSSS:OOOO." and a line break, then ends with status `code`.
[[noreturn]] void RuntimeError(std::uint16_t code, CodePlace place);
// Ctrl-Break acted upon: "^C" and a line break at the cursor, status 255.
[[noreturn]] void BreakStop();

// The test the compiler placed after every checked file operation: a failure is a run-time error
// stop at `place` with the file service's code.
inline void CheckIo(std::uint16_t error, CodePlace place) {
    if (error != 0) RuntimeError(error, place);
}

}  // namespace platform
