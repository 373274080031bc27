// Running the intro on a machine under a host: what main does, also callable from tests.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "hosts/options.h"
#include "platform/host.h"
#include "platform/machine.h"

namespace hosts {

// Runs the program in a window; nullopt when no window can be opened (the caller runs headless).
using WindowRunner = std::optional<int> (*)(const Options& options, const std::string& dataFolder);

// Parses the options, builds the machine, the player and a host, runs the intro and returns the
// process exit status. `program` is argv[0] (used to find the installed data folder). The host is
// the window (`window`) unless --headless is given, `window` is null, or there is no display.
int RunProgram(const std::string& program, const std::vector<std::string>& args,
               WindowRunner window = nullptr);

// Switches a machine on under `host` with the player behind its driver entries, draws the DOS
// prompt, runs the intro and shuts the player down (no sound runs after that). `started` runs just
// before the intro; `ended` runs with the run's exit status while the machine still stands and
// returns the process's status. Returns that status.
int RunMachine(platform::Host& host, const Options& options, const std::string& dataFolder,
               const std::function<void(platform::Machine&)>& started,
               const std::function<int(platform::Machine&, int)>& ended);

// The data folder that was built or installed with the program.
std::string DefaultDataFolder(const std::string& program);

}  // namespace hosts
