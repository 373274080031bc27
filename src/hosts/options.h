// The host's command-line options: one table from which parsing, --help, README's table and the
// manual page come.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bios_keys.h"
#include "platform/clock.h"

namespace hosts {

// The exit status of a run that --max-retraces ended.
constexpr int kRetraceLimitStatus = 124;
// The exit status of a bad command line (sysexits' EX_USAGE).
constexpr int kUsageStatus = 64;
// The exit status of a data folder that does not exist (sysexits' EX_NOINPUT).
constexpr int kNoDataStatus = 66;
// The exit status of a saved run (--keys @FILE) that cannot be read, the same.
constexpr int kNoInputStatus = kNoDataStatus;

struct ScriptedKey {
    std::uint64_t retrace = 0;
    platform::NamedKey key;
};

struct Screenshot {
    std::uint64_t retrace = 0;
    std::string path;
    bool fourThree = false;  // the 1600x1200 picture a 4:3 monitor showed, not the raw screen
};

enum class Aspect { FourThree, Square };

// What --record makes of its target: a folder of PNGs and audio.wav (a trailing /), or a video.
enum class RecordKind { Folder, Mp4, Webm, Mkv };
// The kind of a --record target, by its trailing / or its extension (in any case); nullopt for
// anything else.
std::optional<RecordKind> RecordKindOf(std::string_view path);

// The last moment any input may name (--from, --to, --start-at, a seek, the page's link and its
// seeks): the first retrace at or after a day of machine time, 1440:00.00, retrace 6055431. A day
// holds any run someone watches, also a window or a page left playing all day, and a seek that far
// into a run that never ends still lands (a replay of about 40 s natively, two minutes in a page,
// which answers meanwhile). Whatever is worked out from such a moment stays far within 64 bits: a
// retrace's microseconds overflow only past retrace 18446744073, a sound frame's number past 12
// years of machine time.
constexpr std::uint64_t kDayUs = 86'400'000'000ULL;
constexpr std::uint64_t kLastMoment =
    (kDayUs * platform::kRetraceRateMilliHz + 999'999'999ULL) / 1'000'000'000ULL;

// A moment of a run, as the inputs that name one take it: a retrace number ("3472"), or machine
// time as m:ss.cc (minutes, seconds 00-59, and optionally tenths or hundredths: "0:49.55"), which
// names the retrace at or after that time (the first whose machine time is not earlier), up to
// kLastMoment. nullopt for anything else, and `error` (when given) says why, for the input
// `what` ("--from", "t="): not a moment, or one past the last. Linear in the text's length, however
// long its numbers.
std::optional<std::uint64_t> ParseMoment(std::string_view what, std::string_view text,
                                         std::string* error = nullptr);
// ParseMoment without words.
std::optional<std::uint64_t> ParseWhen(std::string_view text);
// The refusal of a moment `text` given to `what` that lies past kLastMoment.
std::string PastLastMoment(std::string_view what, std::string_view text);
// A retrace's machine time as m:ss.cc, the hundredths cut (not rounded): ParseWhen gives the
// same retrace back, retraces being further apart than a hundredth.
std::string WhenText(std::uint64_t retrace);

// --keys: the default (the automatic script headless, none in a window), auto, or a script.
enum class KeyMode { Default, Auto, Script };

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
    std::optional<int> stereoSeparation;  // percent, 0-200; empty: the player's default
    bool help = false;
    bool version = false;
};

// Parses argv[1..]; on a bad option returns nullopt and sets `error` and `status` (when given) to
// the exit status (kUsageStatus; kNoInputStatus for a saved run that cannot be read).
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error,
                                    int* status = nullptr);

// Parses a key script ("3500:Enter,6200:Esc", "auto", or "" for none) into `options`.
bool ParseKeyScript(const std::string& text, Options& options, std::string& error);

// What a run does by default, worked out from the options for a headless run or a window.
struct RunDefaults {
    std::vector<ScriptedKey> keys;
    bool autoKeys = false;
    std::uint64_t maxRetraces = 0;  // 0: no limit
};
RunDefaults DefaultsFor(const Options& options, bool headless);

// One hour of machine time: a headless run that nobody ends by key stops here with status 124.
constexpr std::uint64_t kDefaultHeadlessMaxRetraces = 70086ULL * 3600 / 1000;

// --help's text, README's table of options (Markdown) and the manual page zuv-intro.6 (mdoc), all
// from the table of options.
std::string UsageText();
std::string OptionsMarkdown();
std::string ManPage();

extern const char* const kVersion;

}  // namespace hosts
