// The intro sequencer: the whole run from start-up to the closing lines.
#pragma once

namespace intro {

// The program's entry point; ends the process itself (platform::Halt).
[[noreturn]] void RunIntro();

// Puts every module's state back to its value at program start (a fresh machine needs a fresh
// program).
void ResetProgramState();

}  // namespace intro
