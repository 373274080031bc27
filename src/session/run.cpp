// Running the intro on a machine under a host: the one way into a run, and the data folder built
// or installed with the program.
#include "session/run.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "session/session.h"
#include "session/usage.h"
#include "system/install.h"
#include "system/printable.h"

namespace hosts {

std::string DefaultDataFolder(const std::string& program) {
    std::error_code code;
    std::filesystem::path exe = std::filesystem::canonical("/proc/self/exe", code);
    if (code) exe = std::filesystem::absolute(program, code);
    const std::filesystem::path dir = exe.parent_path();
    // Beside a built program; where an install put them (see ZUV_INSTALL_DATADIR); the usual place.
    for (const auto& candidate :
         {dir / "data", dir / kDataInstalled, dir / ".." / "share" / "zuv-intro"}) {
        if (std::filesystem::is_directory(candidate, code))
            return candidate.lexically_normal().string();
    }
    return kFallbackDataFolder;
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
    if (options.help) {
        std::fputs(UsageText().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("%s\n", kVersion);
        return 0;
    }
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
            return *status;
        }
    }
    Session session(options, dataFolder, false);
    return session.Run(*host.headless);
}

}  // namespace hosts
