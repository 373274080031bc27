// Reading a saved run (--keys @FILE) from a file, or from a pipe or a device until its writer
// closes it.
#pragma once

#include <string>

#include "session/notation.h"

namespace hosts {

// How long --keys @FILE waits for a pipe or a device (/dev/stdin, a terminal) to give the whole
// saved run, its end included (the writer closing it): a pipe nobody writes never ends.
constexpr int kSavedRunWaitMs = 10'000;

// Reads `path` (a file, or a pipe or a device until it ends, for at most `waitMs`, said on
// standard error after a second); false with a message and `status`: 66 when it cannot be read
// or does not end in time, 64 when it is not a saved run.
bool ReadSavedRun(const std::string& path, SavedRun& run, std::string& error, int& status,
                  int waitMs = kSavedRunWaitMs);

}  // namespace hosts
