// The program on this system: a window where there is a display, headless otherwise.
#include "frontends/program.h"

#include <cstdio>
#include <cstdlib>

#include "frontends/headless/headless.h"
#include "session/run.h"
#include "system/signals.h"

namespace hosts {

namespace {

bool DisplayExists() {
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        // A variable set to nothing, as in DISPLAY= with no value, counts as unset; no connection
        // to a display is tried.
        return value != nullptr && *value != '\0';
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

}  // namespace

int RunProgram(const std::string& program, const std::vector<std::string>& args,
               WindowRunner window) {
    // Declared before the host, which keeps only a pointer to it, so it outlives the run below.
    HeadlessFrontend headless;
    ProgramHost host;
    host.dataFolder = DefaultDataFolder(program);
    host.headless = &headless;
    if (window != nullptr) {
        host.live = [window](const Options& options, const std::string& dataFolder) {
            if (!DisplayExists()) {
                std::fprintf(stderr,
                             "zuv-intro: no display (DISPLAY, WAYLAND_DISPLAY); running "
                             "headless\n");
                // Spelled out in full because both returns of the lambda must have one type;
                // std::nullopt would not compile.
                return std::optional<int>();
            }
            return window(options, dataFolder);
        };
    }
    // Named so that it lives until the run has returned.
    const StopSignals signals;
    return RunProgram(args, host);
}

}  // namespace hosts
