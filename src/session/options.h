// The host's command-line options: one table, and the parser that reads the command line by it
// (--help, README's table and the manual page show it: session/usage.h).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "capture/capture.h"
#include "screen/picture_fit.h"
#include "session/notation.h"

namespace hosts {

// The exit status of a run that --max-retraces ended.
constexpr int kRetraceLimitStatus = 124;
// The exit status of a bad command line (sysexits' EX_USAGE).
constexpr int kUsageStatus = 64;
// The exit status of a data folder that does not exist (sysexits' EX_NOINPUT).
constexpr int kNoDataStatus = 66;
// The exit status of a saved run (--keys @FILE) that cannot be read, the same.
constexpr int kNoInputStatus = kNoDataStatus;

struct Options {
    std::optional<std::string> dataFolder;
    bool headless = false;
    std::optional<std::uint32_t> seed;
    KeyMode keyMode = KeyMode::Default;
    std::vector<ScriptedKey> keys;  // sorted by retrace (KeyMode::Script)
    // --keys @FILE: the saved run's seed (an explicit --seed wins) and its sound latency.
    std::optional<std::uint32_t> savedSeed;
    std::optional<std::uint64_t> latencyFrames;
    std::optional<std::string> saveKeys;   // --save-keys FILE
    std::optional<std::uint64_t> startAt;  // --start-at WHEN, as a retrace
    bool savedRunUnreadable = false;       // --keys @FILE could not be read (exit status 66)
    std::optional<std::string> record;     // DIR/ (PNGs + audio.wav) or FILE.mp4 / .webm / .mkv
    std::optional<std::string> sound;      // FILE.wav: the run's sound alone
    std::vector<Screenshot> screenshots;
    std::optional<std::string> trace;
    std::uint32_t heapBytes = 256000;
    bool unpaced = false;
    std::uint32_t frameUs = 10000;  // machine time of an unpaced headless frame
    std::optional<std::uint64_t> maxRetraces;
    // --from, --to: the first and the last retrace recorded (by --record and --sound).
    std::optional<std::uint64_t> clipFrom;
    std::optional<std::uint64_t> clipTo;
    bool exitWhenDone = false;
    bool fullscreen = false;
    int scale = 0;  // 0: pick from the desktop
    Aspect aspect = Aspect::FourThree;
    bool mute = false;
    std::optional<int> stereoSeparation;  // percent, 0-200; empty: the music driver's default
    bool help = false;
    bool version = false;
};

// One option of the table.
struct OptionEntry {
    std::string_view name;
    std::string_view value;  // what follows the option ("" for a flag)
    std::string_view help;   // Markdown: `code` in backticks
    // Applies the option (with its value); false with a message in `error`.
    bool (*apply)(Options& options, std::string_view value, std::string& error);
};
// The table, in the order --help and the manual page list it.
std::span<const OptionEntry> OptionTable();

// Parses argv[1..]; on a bad option returns nullopt and sets `error` and `status` (when given) to
// the exit status (kUsageStatus; kNoInputStatus for a saved run that cannot be read).
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error,
                                    int* status = nullptr);

// What a run does by default, worked out from the options for a headless run or a window.
struct RunDefaults {
    std::vector<ScriptedKey> keys;
    bool autoKeys = false;
    std::uint64_t maxRetraces = 0;  // 0: no limit
};
RunDefaults DefaultsFor(const Options& options, bool headless);

// One hour of machine time: a headless run that nobody ends by key stops here with status 124.
constexpr std::uint64_t kDefaultHeadlessMaxRetraces = 70086ULL * 3600 / 1000;

}  // namespace hosts
