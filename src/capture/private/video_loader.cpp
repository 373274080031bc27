// Where the recorder's video writer comes from: the video module, loaded when a run first records
// a video.
#include <dlfcn.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "capture/private/video_sink.h"
#include "system/install.h"
#include "system/signals.h"

namespace hosts {

namespace {

long long AskTimeLeft() {
    const std::optional<std::chrono::milliseconds> left = TimeLeftToEnd();
    return left ? left->count() : -1;
}

}  // namespace

std::unique_ptr<VideoSink> MakeVideoSink(std::string& error) {
    // Loaded once and kept: a writer given up on may still have a thread in it.
    static void* module = nullptr;
    static std::string why;
    if (module == nullptr) {
        std::error_code code;
        const std::filesystem::path exe = std::filesystem::canonical("/proc/self/exe", code);
        std::vector<std::filesystem::path> places;
        if (!code) {
            places.push_back(exe.parent_path() / kVideoModuleName);
            places.push_back(exe.parent_path() / kVideoModuleInstalled / kVideoModuleName);
        }
        why.clear();
        for (const std::filesystem::path& place : places) {
            if (!std::filesystem::exists(place, code)) continue;
            module = ::dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (module != nullptr) break;
            const char* said = ::dlerror();
            why = said != nullptr ? said : place.string();
        }
        if (module == nullptr && why.empty()) {
            why = std::string("no ") + kVideoModuleName + " beside the program";
        }
    }
    const auto make =
        module != nullptr
            ? reinterpret_cast<MakeVideoSinkFunction>(::dlsym(module, kMakeVideoSinkName))
            : nullptr;
    if (make == nullptr) {
        error = "this program cannot record videos: " +
                (module == nullptr ? why : std::string("its video module is not one"));
        return nullptr;
    }
    return std::unique_ptr<VideoSink>(make(&AskTimeLeft));
}

}  // namespace hosts
