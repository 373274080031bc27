// The notations the program reads and writes: moments of a run (a retrace number or m:ss.cc),
// key scripts ("3500:Enter,6200:Esc"), and saved runs (--save-keys: a run's seed, sound latency
// and keys). Text in, text out: no files.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bios_keys.h"
#include "platform/clock.h"

namespace hosts {

struct Options;

// The whole of `text` as a number in T's range (from_chars: digits, a minus sign for a signed T);
// false for anything else.
template <typename T>
bool ParseNumber(std::string_view text, T& value) {
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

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

struct ScriptedKey {
    std::uint64_t retrace = 0;
    platform::NamedKey key;
};

// Parses a key script ("3500:Enter,6200:Esc", "auto", or "" for none) into `options`.
bool ParseKeyScript(const std::string& text, Options& options, std::string& error);

// "123:Enter,456:Esc": the notation --keys reads, for keys in the order they were pressed.
std::string FormatKeyScript(const std::vector<ScriptedKey>& keys);

// The key names a script takes, as --help and the manual page list them.
extern const std::string_view kKeyNames;

// A saved run (--save-keys, read back by --keys @FILE): a small text file of four lines,
//   zuv-keys 1
//   seed 1996
//   latency 4096
//   keys 123:Enter,456:Esc
// each ending with a line feed.
struct SavedRun {
    std::uint32_t seed = 0;
    std::uint64_t latencyFrames = 0;  // at most the music driver's one second (48000)
    std::vector<ScriptedKey> keys;    // in the order they were pressed
};
// The largest saved run that is read: a million bytes (about 80000 keys).
constexpr std::size_t kMaxSavedRunBytes = 1'000'000;
std::string FormatSavedRun(const SavedRun& run);
// Parses a saved run's text; false with a message (what is wrong, where).
bool ParseSavedRun(const std::string& text, SavedRun& run, std::string& error);

}  // namespace hosts
