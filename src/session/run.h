// Running the intro on a machine under a host: the one way into a run, for the program, the page,
// tools and tests.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "session/options.h"

namespace hosts {

class Frontend;

// Runs a live run (a window, a page) of the data folder; nullopt when it cannot (no window could
// be opened: the run goes headless).
using LiveRunner =
    std::function<std::optional<int>(const Options& options, const std::string& dataFolder)>;

// What differs between the hosts of a run.
struct ProgramHost {
    std::string dataFolder;        // the data folder without --data
    LiveRunner live;               // without --headless; empty: this build has none
    Frontend* headless = nullptr;  // a headless run's frontend (every host gives one)
};

// Parses the options (--help and --version answer at once), checks the data folder, runs the
// intro under `host` and returns the process exit status.
int RunProgram(const std::vector<std::string>& args, const ProgramHost& host);

// The data folder that was built or installed with the program.
std::string DefaultDataFolder(const std::string& program);

}  // namespace hosts
