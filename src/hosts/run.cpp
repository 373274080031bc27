// Running the intro on a machine under a host: the one way into a run, and the program on this
// system.
#include "hosts/run.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "hosts/headless.h"
#include "hosts/printable.h"
#include "hosts/session.h"
#include "hosts/signals.h"

#ifndef ZUV_BUILD_DATA_DIR
#define ZUV_BUILD_DATA_DIR "data"
#endif
#ifndef ZUV_DATA_INSTALLED
// Joined to the program's folder with the path operator /, so an absolute path given by the build
// replaces that folder instead of being appended.
#define ZUV_DATA_INSTALLED "../share/zuv-intro"  // from the program's folder
#endif

namespace hosts {

namespace {

// Goes by the environment alone and connects to nothing; a variable that is set but empty counts
// as unset.
bool DisplayExists() {
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

}  // namespace

std::string DefaultDataFolder(const std::string& program) {
    std::error_code code;
    // Resolves symbolic links, so a program started through a link in another folder still looks
    // beside the real file. Should that fail, `program` is taken relative to the current
    // directory.
    std::filesystem::path exe = std::filesystem::canonical("/proc/self/exe", code);
    if (code) exe = std::filesystem::absolute(program, code);
    const std::filesystem::path dir = exe.parent_path();
    // Beside a built program; where an install put them (see ZUV_INSTALL_DATADIR); the usual place.
    for (const auto& candidate :
         {dir / "data", dir / ZUV_DATA_INSTALLED, dir / ".." / "share" / "zuv-intro"}) {
        // With `code` passed, a candidate that cannot be examined is skipped instead of throwing.
        // The ".." parts are then folded away: /usr/bin/../share/zuv-intro becomes
        // /usr/share/zuv-intro.
        if (std::filesystem::is_directory(candidate, code))
            return candidate.lexically_normal().string();
    }
    // Returned unchecked; RunProgram tests whichever folder it ends up with.
    return ZUV_BUILD_DATA_DIR;
}

int RunProgram(const std::vector<std::string>& args, const ProgramHost& host) {
    std::string error;
    int refused = kUsageStatus;
    const std::optional<Options> parsed = ParseOptions(args, error, &refused);
    if (!parsed) {
        std::fprintf(stderr, "zuv-intro: %s\n", error.c_str());
        return refused;
    }
    const Options& options = *parsed;
    // Answered before the data folder is looked at, so --help and --version work without one.
    if (options.help) {
        std::fputs(UsageText().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("%s\n", kVersion);
        return 0;
    }
    // A folder named by the user is final: if it does not exist the run ends with 66, with no fall
    // back to the host's.
    const std::string dataFolder = options.dataFolder.value_or(host.dataFolder);
    std::error_code code;
    if (!std::filesystem::is_directory(dataFolder, code)) {
        std::fprintf(stderr, "zuv-intro: the data folder %s does not exist (see --data)\n",
                     Printable(dataFolder).c_str());
        return kNoDataStatus;
    }
    if (!options.headless) {
        if (!host.live) {
            std::fprintf(stderr, "zuv-intro: this build has no window; running headless\n");
        } else if (const std::optional<int> status = host.live(options, dataFolder)) {
            // Any status ends the run here, 0 included; only an empty optional goes on to the
            // headless run below.
            return *status;
        }
    }
    Session session(options, dataFolder, false);
    HeadlessFrontend plain;
    return session.Run(host.headless != nullptr ? *host.headless : plain);
}

int RunProgram(const std::string& program, const std::vector<std::string>& args,
               WindowRunner window) {
    ProgramHost host;
    host.dataFolder = DefaultDataFolder(program);
    if (window != nullptr) {
        host.live = [window](const Options& options, const std::string& dataFolder) {
            if (!DisplayExists()) {
                std::fprintf(stderr,
                             "zuv-intro: no display (DISPLAY, WAYLAND_DISPLAY); running "
                             "headless\n");
                return std::optional<int>();
            }
            return window(options, dataFolder);
        };
    }
    // A named local, so it lasts until the run has returned.
    const StopSignals signals;
    return RunProgram(args, host);
}

}  // namespace hosts
