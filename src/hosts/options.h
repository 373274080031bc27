// The host's command-line options.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/bios_keys.h"

namespace hosts {

// The exit status of a run that --max-retraces ended.
constexpr int kRetraceLimitStatus = 124;

struct ScriptedKey {
    std::uint64_t retrace = 0;
    platform::NamedKey key;
};

struct Screenshot {
    std::uint64_t retrace = 0;
    std::string path;
};

enum class Aspect { FourThree, Square };

struct Options {
    std::optional<std::string> dataFolder;
    bool headless = false;
    std::optional<std::uint32_t> seed;
    bool autoKeys = true;  // --keys auto, the headless default
    bool keysGiven = false;
    std::vector<ScriptedKey> keys;      // sorted by retrace
    std::optional<std::string> record;  // DIR/ (PNGs + audio.wav) or FILE.mp4 / FILE.webm
    std::vector<Screenshot> screenshots;
    std::optional<std::string> trace;
    std::uint32_t heapBytes = 256000;
    bool unpaced = false;
    std::optional<std::uint64_t> maxRetraces;
    bool exitWhenDone = false;
    bool fullscreen = false;
    int scale = 0;  // 0: pick from the desktop
    Aspect aspect = Aspect::FourThree;
    bool mute = false;
    bool help = false;
    bool version = false;
};

// Parses argv[1..]; on a bad option returns nullopt and sets `error`.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error);

// Parses a key script ("3500:Enter,6200:Esc" or "auto").
bool ParseKeyScript(const std::string& text, Options& options, std::string& error);

// True when `path` names a video file (.mp4 or .webm) rather than a folder.
bool IsVideoPath(const std::string& path);

extern const char* const kUsage;
extern const char* const kVersion;

}  // namespace hosts
