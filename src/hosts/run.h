// Running the intro on a machine under a host: what main does, also callable from tests.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "hosts/options.h"

namespace hosts {

// Runs the program in a window; nullopt when no window can be opened (the caller runs headless).
using WindowRunner = std::optional<int> (*)(const Options& options, const std::string& dataFolder);

// Parses the options, builds the machine, the player and a host, runs the intro and returns the
// process exit status. `program` is argv[0] (used to find the installed data folder). The host is
// the window (`window`) unless --headless is given, `window` is null, or there is no display.
int RunProgram(const std::string& program, const std::vector<std::string>& args,
               WindowRunner window = nullptr);

// The data folder that was built or installed with the program.
std::string DefaultDataFolder(const std::string& program);

}  // namespace hosts
