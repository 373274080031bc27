// Running the intro on a machine under a host: what main does, also callable from tests.
#include "hosts/run.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "hosts/headless.h"
#include "hosts/options.h"
#include "intro/run_intro.h"
#include "platform/machine.h"
#include "player/player.h"

#ifndef ZUV_BUILD_DATA_DIR
#define ZUV_BUILD_DATA_DIR "data"
#endif

namespace hosts {

namespace {

std::uint64_t LocalTimeOfDayUs() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() %
        1'000'000;
    return (static_cast<std::uint64_t>(local.tm_hour) * 3600 + local.tm_min * 60 + local.tm_sec) *
               1'000'000ULL +
           static_cast<std::uint64_t>(micros);
}

int RunHeadless(const Options& options, const std::string& dataFolder) {
    HeadlessHost host(options);
    std::string error;
    if (!host.Start(error)) {
        std::fprintf(stderr, "zuv-intro: %s\n", error.c_str());
        return 1;
    }
    platform::MachineOptions machineOptions;
    machineOptions.dataFolder = dataFolder;
    machineOptions.heapBytes = options.heapBytes;
    machineOptions.seed = options.seed;
    machineOptions.paced = !options.unpaced;
    machineOptions.timeOfDayUs = LocalTimeOfDayUs();
    int status = 0;
    platform::Machine machine(host, machineOptions);
    host.Attach(&machine);
    {
        player::Player player(host);
        machine.gates = &player;
        machine.ShowDosPrompt("zuv-intro");
        try {
            intro::RunIntro();
        } catch (const platform::ProcessEnd& end) {
            status = end.status;
        }
        player.Shutdown();
    }
    const bool finished = host.Finish(status, error);
    host.Attach(nullptr);
    if (!finished) {
        std::fprintf(stderr, "zuv-intro: %s\n", error.c_str());
        if (status == 0) status = 1;
    }
    return status;
}

}  // namespace

std::string DefaultDataFolder(const std::string& program) {
    std::error_code code;
    std::filesystem::path exe = std::filesystem::canonical("/proc/self/exe", code);
    if (code) exe = std::filesystem::absolute(program, code);
    const std::filesystem::path dir = exe.parent_path();
    for (const auto& candidate : {dir / "data", dir / ".." / "share" / "zuv-intro"}) {
        if (std::filesystem::is_directory(candidate, code))
            return candidate.lexically_normal().string();
    }
    return ZUV_BUILD_DATA_DIR;
}

int RunProgram(const std::string& program, const std::vector<std::string>& args) {
    std::string error;
    const std::optional<Options> parsed = ParseOptions(args, error);
    if (!parsed) {
        std::fprintf(stderr, "zuv-intro: %s\n", error.c_str());
        return 64;
    }
    const Options& options = *parsed;
    if (options.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (options.version) {
        std::printf("%s\n", kVersion);
        return 0;
    }
    const std::string dataFolder = options.dataFolder.value_or(DefaultDataFolder(program));
    std::error_code code;
    if (!std::filesystem::is_directory(dataFolder, code)) {
        std::fprintf(stderr, "zuv-intro: the data folder %s does not exist (see --data)\n",
                     dataFolder.c_str());
        return 66;
    }
    return RunHeadless(options, dataFolder);
}

}  // namespace hosts
