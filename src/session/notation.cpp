// The notations the program reads and writes: moments, key scripts, saved runs.
#include "session/notation.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <utility>

#include "platform/host.h"
#include "session/options.h"
#include "system/printable.h"

namespace hosts {

namespace {

enum class WhenFault { kNone, kForm, kPast };

bool Digits(std::string_view part) {
    return !part.empty() &&
           std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Digits (a form checked already) as a number up to `last`; kPast beyond it, however many digits.
WhenFault NumberUpTo(std::string_view digits, std::uint64_t last, std::uint64_t& value) {
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error == std::errc::result_out_of_range || (error == std::errc() && value > last)) {
        return WhenFault::kPast;
    }
    return error == std::errc() ? WhenFault::kNone : WhenFault::kForm;
}

WhenFault ReadWhen(std::string_view text, std::uint64_t& retrace) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        // Digits alone (from_chars would take a sign).
        return Digits(text) ? NumberUpTo(text, kLastMoment, retrace) : WhenFault::kForm;
    }
    // m:ss, m:ss.c or m:ss.cc, in digits alone.
    const std::string_view minutesText = text.substr(0, colon);
    const std::string_view rest = text.substr(colon + 1);
    const std::size_t dot = rest.find('.');
    const std::string_view secondsText = rest.substr(0, dot);
    const std::string_view fractionText =
        dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
    if (!Digits(minutesText) || secondsText.size() != 2 || !Digits(secondsText) ||
        (dot != std::string_view::npos && (fractionText.size() > 2 || !Digits(fractionText)))) {
        return WhenFault::kForm;
    }
    const std::uint64_t seconds = static_cast<std::uint64_t>(secondsText[0] - '0') * 10 +
                                  static_cast<std::uint64_t>(secondsText[1] - '0');
    if (seconds > 59) return WhenFault::kForm;
    std::uint64_t fraction = 0;
    for (const char c : fractionText)
        fraction = fraction * 10 + static_cast<std::uint64_t>(c - '0');
    if (fractionText.size() == 1) fraction *= 10;
    // More minutes than a day holds lie past the last moment: nothing below can overflow.
    std::uint64_t minutes = 0;
    if (const WhenFault fault = NumberUpTo(minutesText, kDayUs / 60'000'000, minutes);
        fault != WhenFault::kNone) {
        return fault;
    }
    const std::uint64_t us = ((minutes * 60 + seconds) * 100 + fraction) * 10'000;
    // The first retrace at or after `us`: retrace n falls at floor(n * 1e9 / rate) us, which is
    // at or after `us` exactly when n * 1e9 / rate is, so n is us * rate / 1e9 rounded up.
    retrace = (us * platform::kRetraceRateMilliHz + 999'999'999ULL) / 1'000'000'000ULL;
    return retrace > kLastMoment ? WhenFault::kPast : WhenFault::kNone;
}

constexpr std::string_view kSavedRunHeader = "zuv-keys 1";

// The value of line `line` (numbered from 1) if it starts with `name` and a space.
bool Field(std::string_view text, std::string_view name, int line, std::string_view& value,
           std::string& error) {
    if (text.substr(0, name.size()) != name || text.size() == name.size() ||
        text[name.size()] != ' ') {
        error = "line " + std::to_string(line) + " is not '" + std::string(name) + " ...'";
        return false;
    }
    value = text.substr(name.size() + 1);
    return true;
}

}  // namespace

std::optional<std::uint64_t> ParseMoment(std::string_view what, std::string_view text,
                                         std::string* error) {
    std::uint64_t retrace = 0;
    const WhenFault fault = ReadWhen(text, retrace);
    if (fault == WhenFault::kNone) return retrace;
    if (error != nullptr) {
        if (fault == WhenFault::kPast) {
            *error = PastLastMoment(what, text);
        } else {
            *error = std::string(what) + " wants a retrace number or m:ss.cc, not '" +
                     Printable(text) + "'";
        }
    }
    return std::nullopt;
}

std::optional<std::uint64_t> ParseWhen(std::string_view text) {
    return ParseMoment("", text);
}

std::string PastLastMoment(std::string_view what, std::string_view text) {
    // A number of a hundred digits is said by its length.
    const std::string shown = text.size() <= 40 ? std::string(text)
                                                : std::string(text.substr(0, 20)) + "... (" +
                                                      std::to_string(text.size()) + " characters)";
    // "--from 9999:00", "t=9999:00".
    const std::string_view space = !what.empty() && what.back() == '=' ? "" : " ";
    return std::string(what) + std::string(space) + shown +
           " lies past the last moment a run can name, " + WhenText(kLastMoment) + " (retrace " +
           std::to_string(kLastMoment) + "): a day of machine time";
}

std::string WhenText(std::uint64_t retrace) {
    const std::uint64_t hundredths = platform::RetraceTimeUs(retrace) / 10'000;
    char text[32];
    std::snprintf(text, sizeof text, "%llu:%02llu.%02llu",
                  static_cast<unsigned long long>(hundredths / 6000),
                  static_cast<unsigned long long>(hundredths / 100 % 60),
                  static_cast<unsigned long long>(hundredths % 100));
    return text;
}

bool ParseKeyScript(const std::string& text, Options& options, std::string& error) {
    options.keys.clear();
    if (text == "auto") {
        options.keyMode = KeyMode::Auto;
        return true;
    }
    options.keyMode = KeyMode::Script;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string item = text.substr(start, comma - start);
        start = comma + 1;
        if (item.empty()) {
            if (comma == text.size()) break;
            continue;
        }
        const std::size_t colon = item.find(':');
        ScriptedKey scripted;
        const auto key =
            colon == std::string::npos ? std::nullopt : platform::KeyByName(item.substr(colon + 1));
        if (colon == std::string::npos || !ParseNumber(item.substr(0, colon), scripted.retrace) ||
            !key) {
            error =
                "bad key script item '" + Printable(item) + "' (want RETRACE:KEY, e.g. 3500:Enter)";
            return false;
        }
        scripted.key = *key;
        options.keys.push_back(scripted);
    }
    std::stable_sort(
        options.keys.begin(), options.keys.end(),
        [](const ScriptedKey& a, const ScriptedKey& b) { return a.retrace < b.retrace; });
    return true;
}

std::string FormatKeyScript(const std::vector<ScriptedKey>& keys) {
    std::string text;
    for (const ScriptedKey& key : keys) {
        if (!text.empty()) text += ',';
        text += std::to_string(key.retrace) + ":" + platform::KeyName(key.key);
    }
    return text;
}

const std::string_view kKeyNames =
    "Enter, Esc, Space, Tab, Backspace, a-z, A-Z, 0-9, F1-F12, Up, Down, Left, Right, Home, End, "
    "PgUp, PgDn, Ins, Del, CtrlC, CtrlBreak, or a key's code (Minus, Numpad7), each after Shift+, "
    "Ctrl+ or Alt+ where it is held with them (Shift+F1, Alt+x).";

std::string FormatSavedRun(const SavedRun& run) {
    return std::string(kSavedRunHeader) + "\nseed " + std::to_string(run.seed) + "\nlatency " +
           std::to_string(run.latencyFrames) + "\nkeys " + FormatKeyScript(run.keys) + "\n";
}

bool ParseSavedRun(const std::string& text, SavedRun& run, std::string& error) {
    if (text.compare(0, kSavedRunHeader.size(), kSavedRunHeader) != 0 ||
        (text.size() > kSavedRunHeader.size() && text[kSavedRunHeader.size()] != '\n' &&
         text[kSavedRunHeader.size()] != '\r')) {
        error =
            "it is not a saved run (its first line is not '" + std::string(kSavedRunHeader) + "')";
        return false;
    }
    // Four lines, each with its line feed (a file cut short anywhere but between them lacks one).
    std::vector<std::string_view> lines;
    std::string_view rest = text;
    while (!rest.empty() && lines.size() < 5) {
        const std::size_t end = rest.find('\n');
        if (end == std::string_view::npos) {
            error =
                "line " + std::to_string(lines.size() + 1) + " has no end: the file is cut short";
            return false;
        }
        std::string_view line = rest.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        rest.remove_prefix(end + 1);
    }
    if (lines.size() != 4) {
        error = lines.size() < 4 ? "it is cut short (want the lines seed, latency and keys)"
                                 : "it has more than the four lines of a saved run";
        return false;
    }
    std::string_view seed, latency, keys;
    if (!Field(lines[1], "seed", 2, seed, error) ||
        !Field(lines[2], "latency", 3, latency, error)) {
        return false;
    }
    // The keys line may hold an empty script: "keys" alone or "keys ".
    if (lines[3] != "keys" && !Field(lines[3], "keys", 4, keys, error)) return false;
    if (!ParseNumber(seed, run.seed)) {
        error = "its seed is not a number from 0 to 4294967295: '" + Printable(seed) + "'";
        return false;
    }
    if (!ParseNumber(latency, run.latencyFrames) || run.latencyFrames > platform::kAudioRateHz) {
        error =
            "its latency is not a number of frames from 0 to 48000: '" + Printable(latency) + "'";
        return false;
    }
    // A saved run is the keys a run pressed, at their retraces: the automatic script is a way
    // of pressing them (--keys auto), which a run saves as the keys it pressed.
    if (keys == "auto") {
        error =
            "its keys are 'auto', not keys at retraces: a saved run holds the keys a run pressed "
            "(--keys auto runs the automatic script)";
        return false;
    }
    Options script;
    if (!ParseKeyScript(std::string(keys), script, error)) return false;
    run.keys = std::move(script.keys);
    return true;
}

}  // namespace hosts
