// The program on this system: the data folder built or installed with it, the terminal's signals,
// and a window where there is a display; headless on the virtual clock otherwise.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "session/options.h"

namespace hosts {

// Runs the program in a window; nullopt when no window can be opened (the caller runs headless).
using WindowRunner = std::optional<int> (*)(const Options& options, const std::string& dataFolder);

// The program on this system: the data folder built or installed with `program` (argv[0]), the
// terminal's signals (see StopSignals), and the window (`window`) unless --headless is given,
// `window` is null, or there is no display.
int RunProgram(const std::string& program, const std::vector<std::string>& args,
               WindowRunner window = nullptr);

}  // namespace hosts
