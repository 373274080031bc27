// Running the intro on a machine under a host: what main does, also callable from tests.
#pragma once

#include <string>
#include <vector>

namespace hosts {

// Parses the options, builds the machine, the player and a host, runs the intro and returns the
// process exit status. `program` is argv[0] (used to find the installed data folder).
int RunProgram(const std::string& program, const std::vector<std::string>& args);

// The data folder that was built or installed with the program.
std::string DefaultDataFolder(const std::string& program);

}  // namespace hosts
