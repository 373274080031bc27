// The host's command-line options: one table from which parsing, --help, README's table and the
// manual page come.
#include "hosts/options.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <type_traits>

#include "hosts/capture/target.h"
#include "hosts/printable.h"
#include "hosts/script.h"
#include "platform/clock.h"

namespace hosts {

#ifndef ZUV_VERSION
// Used when the build passes no version. It must be a quoted literal, as kVersion and ManPage join
// it to the string literals beside it.
#define ZUV_VERSION "0"
#endif

// Where an install keeps the data files and the video module, from the program's folder.
#ifndef ZUV_DATA_INSTALLED
#define ZUV_DATA_INSTALLED "../share/zuv-intro"
#endif
#ifndef ZUV_VIDEO_MODULE_INSTALLED
#define ZUV_VIDEO_MODULE_INSTALLED "../lib/zuv-intro"
#endif

// CMake's project version, the one place a release's version comes from.
const char* const kVersion = "zuv-intro " ZUV_VERSION;

namespace {

// The whole text must be the number: for "12x" from_chars stops at the x, short of the end, and
// the parse fails. A leading space or plus sign fails too, and a minus sign is taken only for
// signed types.
template <typename T>
bool ParseNumber(std::string_view text, T& value) {
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// Refuses a value: "OPTION wants WANTED, not 'VALUE'". Always false.
bool Refuse(std::string_view option, std::string_view wanted, std::string_view value,
            std::string& error) {
    error =
        std::string(option) + " wants " + std::string(wanted) + ", not '" + Printable(value) + "'";
    return false;
}

// A whole number from `low` to `high` into `out`, or the option's refusal.
template <typename T>
bool NumberIn(std::string_view option, std::string_view wanted, std::string_view value,
              std::type_identity_t<T> low, std::type_identity_t<T> high, T& out,
              std::string& error) {
    // Parsed into a local, so that `out` keeps its earlier value (a default, say) when the text is
    // refused. The type comes from `out` alone: type_identity_t keeps the bounds out of the
    // deduction, so that plain literals such as 1 and 1'000'000 convert to it.
    T number{};
    if (!ParseNumber(value, number) || number < low || number > high) {
        return Refuse(option, wanted, value, error);
    }
    out = number;
    return true;
}

// Any value the type can hold: the type's own limits do the refusing. For the 32-bit seed,
// 4294967296 overflows in from_chars and is refused like a word would be, so `wanted` should name
// the range of T.
template <typename T>
bool AnyNumber(std::string_view option, std::string_view wanted, std::string_view value, T& out,
               std::string& error) {
    return NumberIn(option, wanted, value, std::numeric_limits<T>::min(),
                    std::numeric_limits<T>::max(), out, error);
}

// A value that names a file or a folder: an empty one names nothing.
bool NonEmpty(std::string_view option, std::string_view value, std::string& error) {
    if (!value.empty()) return true;
    error = std::string(option) + " wants a name, and the value given is empty";
    return false;
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
    // The text must be longer than the suffix: ".png" alone has no name before it and does not
    // match. The letters of the text alone are lowered, so the suffix has to be given in lower
    // case.
    if (text.size() <= suffix.size()) return false;
    const std::string_view tail = text.substr(text.size() - suffix.size());
    return std::equal(tail.begin(), tail.end(), suffix.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
}

bool ParseScreenshot(std::string_view option, std::string_view value, bool fourThree,
                     Options& options, std::string& error) {
    // The first colon splits the value, so the path may hold more of them: "120:a:b.png" is
    // retrace 120 into "a:b.png".
    const std::size_t colon = value.find(':');
    Screenshot shot;
    // A PNG is written only under a name that says so (s.jpg would hold a PNG).
    if (colon == std::string_view::npos || !ParseNumber(value.substr(0, colon), shot.retrace) ||
        !EndsWithNoCase(value.substr(colon + 1), ".png")) {
        return Refuse(option, "N:FILE.png", value, error);
    }
    shot.path = std::string(value.substr(colon + 1));
    shot.fourThree = fourThree;
    // Added to the list and not put in place of an earlier one, which is what makes both
    // screenshot options repeatable.
    options.screenshots.push_back(shot);
    return true;
}

// A moment (see ParseMoment) into `out`, or the option's refusal.
bool Moment(std::string_view option, std::string_view value, std::optional<std::uint64_t>& out,
            std::string& error) {
    // ParseMoment fills `error` itself when it gives nothing, and `out` is left as it was.
    const std::optional<std::uint64_t> retrace = ParseMoment(option, value, &error);
    if (!retrace) return false;
    out = retrace;
    return true;
}

// One row of the table. Whether `value` is empty decides if ParseOptions takes the next argument
// for the option, so a row whose `apply` reads its value must have a word here. The views point
// into string literals and hold no copies.
struct OptionEntry {
    std::string_view name;
    std::string_view value;  // what follows the option ("" for a flag)
    std::string_view help;   // Markdown: `code` in backticks
    // Applies the option (with its value); false with a message in `error`.
    bool (*apply)(Options& options, std::string_view value, std::string& error);
};

// The order here is the order of --help, the Markdown table and the manual page. The lambdas
// capture nothing, so that they convert to plain function pointers and the table can be constexpr.
// Those of the flags return the value of their assignment, which is true and so also reports
// success.
constexpr OptionEntry kOptions[] = {
    {"--data", "DIR",
     "the intro's current directory (default: the data folder built or installed with the "
     "program)",
     [](Options& o, std::string_view v, std::string& e) {
         if (!NonEmpty("--data", v, e)) return false;
         o.dataFolder = std::string(v);
         return true;
     }},
    {"--headless", "",
     "no window, no audio device: a virtual clock (chosen by itself where no display exists)",
     [](Options& o, std::string_view, std::string&) { return o.headless = true; }},
    {"--seed", "N", "fixes the random source instead of the time of day",
     [](Options& o, std::string_view v, std::string& e) {
         std::uint32_t seed = 0;
         if (!AnyNumber("--seed", "a number from 0 to 4294967295", v, seed, e)) return false;
         // Set only when the option is given: ParseOptions takes the seed of a saved run where
         // this one is still missing.
         o.seed = seed;
         return true;
     }},
    {"--keys", "SCRIPT",
     "presses keys at retrace numbers: `3500:Enter,6200:Esc`; `auto` (the headless default) shows "
     "every caption and one path loop; an empty script presses none; `@FILE`: a run saved with "
     "`--save-keys` (its seed too, unless `--seed` is given)",
     [](Options& o, std::string_view v, std::string& e) {
         // The test for an empty value comes first because v[0] needs a character to read. An
         // empty script goes on to ParseKeyScript, which makes it a script without keys.
         if (v.empty() || v[0] != '@') return ParseKeyScript(std::string(v), o, e);
         SavedRun run;
         int status = kUsageStatus;
         if (!ReadSavedRun(std::string(v.substr(1)), run, e, status)) {
             e = "--keys " + e;
             // `apply` can return no more than true or false, so the kind of failure travels in
             // the options: ParseOptions reads this flag to give kNoInputStatus in place of
             // kUsageStatus.
             o.savedRunUnreadable = status == kNoInputStatus;
             return false;
         }
         o.keyMode = KeyMode::Script;
         o.keys = std::move(run.keys);
         // Kept apart from o.seed, so that --seed wins whether it stands before or after --keys;
         // the two are merged once every argument is read.
         o.savedSeed = run.seed;
         o.latencyFrames = run.latencyFrames;
         return true;
     }},
    {"--save-keys", "FILE",
     "when the run ends, however it ends, writes its seed, sound latency and every key it pressed "
     "(for `--keys @FILE`): a file is replaced whole, a pipe or a terminal written into",
     [](Options& o, std::string_view v, std::string& e) {
         if (!NonEmpty("--save-keys", v, e)) return false;
         o.saveKeys = std::string(v);
         return true;
     }},
    {"--record", "PATH",
     "`DIR/`: a PNG per retrace (`000123.png`) plus `audio.wav`; `FILE.mp4` or `FILE.webm`: a "
     "1600x1200 video with sound; `FILE.mkv`: a lossless master (FFV1 and FLAC in Matroska), "
     "every screen at 2880x400 in whole blocks of pixels, shown at 4:3",
     [](Options& o, std::string_view v, std::string& e) {
         if (!NonEmpty("--record", v, e)) return false;
         // Checked here so that a path of no known kind stops the run while its options are read.
         // The kind itself is not kept: OutputsOf and OutputsAreApart work it out again from the
         // path.
         if (!RecordKindOf(v)) {
             return Refuse("--record",
                           "DIR/ (a folder, with its trailing /), FILE.mp4, FILE.webm or FILE.mkv",
                           v, e);
         }
         o.record = std::string(v);
         return true;
     }},
    {"--sound", "FILE.wav",
     "the run's sound as a 48 kHz stereo WAV (with `--record DIR/` in place of its `audio.wav`)",
     [](Options& o, std::string_view v, std::string& e) {
         if (!NonEmpty("--sound", v, e)) return false;
         o.sound = std::string(v);
         return true;
     }},
    {"--from", "WHEN",
     "recordings (`--record`, `--sound`) start at this moment: a retrace number, or machine time "
     "as `m:ss.cc`, which is the retrace at or after it; the sound starts with that retrace's",
     [](Options& o, std::string_view v, std::string& e) {
         return Moment("--from", v, o.clipFrom, e);
     }},
    {"--to", "WHEN",
     "recordings end with this retrace (as for `--from`): `--from 3472 --to 6077 --record "
     "scene-two.mp4`; screenshots are taken all the same",
     [](Options& o, std::string_view v, std::string& e) { return Moment("--to", v, o.clipTo, e); }},
    {"--screenshot", "N:FILE.png",
     "the screen at retrace N as an indexed PNG (0: the screen the run starts on); repeatable",
     [](Options& o, std::string_view v, std::string& e) {
         return ParseScreenshot("--screenshot", v, false, o, e);
     }},
    {"--screenshot-4x3", "N:FILE.png",
     "the screen at retrace N as a 4:3 monitor showed it: 1600x1200 RGB, sharp; repeatable",
     [](Options& o, std::string_view v, std::string& e) {
         return ParseScreenshot("--screenshot-4x3", v, true, o, e);
     }},
    {"--trace", "FILE",
     "one JSON line per platform event (mode sets, DAC writes, driver calls, key reads, console "
     "text, waits, the end)",
     [](Options& o, std::string_view v, std::string& e) {
         if (!NonEmpty("--trace", v, e)) return false;
         o.trace = std::string(v);
         return true;
     }},
    {"--start-at", "WHEN",
     "the window starts at that moment of the run (a retrace number, or m:ss.cc): the run up to it "
     "is replayed unseen, then goes on live",
     [](Options& o, std::string_view v, std::string& e) {
         return Moment("--start-at", v, o.startAt, e);
     }},
    {"--heap", "BYTES", "the machine's heap budget (default 256000, as in the DOS build)",
     [](Options& o, std::string_view v, std::string& e) {
         return AnyNumber("--heap", "a number of bytes", v, o.heapBytes, e);
     }},
    {"--unpaced", "",
     "frames do not wait for the retrace (the original's timing: as fast as the CPU goes)",
     [](Options& o, std::string_view, std::string&) { return o.unpaced = true; }},
    {"--frame-us", "N",
     "headless `--unpaced`: the machine time a frame takes, in microseconds (default 10000, about "
     "a 486's frame)",
     [](Options& o, std::string_view v, std::string& e) {
         // At least 1, because the headless clock adds this number at the end of an unpaced frame:
         // with 0 such a frame would take no time.
         return NumberIn("--frame-us", "a number of microseconds from 1 to 1000000", v, 1,
                         1'000'000, o.frameUs, e);
     }},
    {"--max-retraces", "N",
     "ends a run after N retraces with status 124 (0: never; headless default: one hour of "
     "machine time)",
     [](Options& o, std::string_view v, std::string& e) {
         std::uint64_t n = 0;
         if (!AnyNumber("--max-retraces", "a number", v, n, e)) return false;
         // An explicit 0 is not the same as no option: DefaultsFor puts the headless limit in only
         // where nothing was given, so 0 lifts that limit.
         o.maxRetraces = n;
         return true;
     }},
    {"--exit", "", "the window closes when the intro ends instead of showing its last screen",
     [](Options& o, std::string_view, std::string&) { return o.exitWhenDone = true; }},
    {"--fullscreen", "", "the window starts full screen (Alt+Enter switches)",
     [](Options& o, std::string_view, std::string&) { return o.fullscreen = true; }},
    {"--scale", "N",
     "the window at N times 320x240 (4:3) or 320x200 (square) (default: the largest that fits)",
     [](Options& o, std::string_view v, std::string& e) {
         return NumberIn("--scale", "a whole factor from 1 to 16", v, 1, 16, o.scale, e);
     }},
    {"--aspect", "4:3|square",
     "the window's picture: 4:3 as a monitor showed it (the default), or square pixels",
     [](Options& o, std::string_view v, std::string& e) {
         // Compared letter for letter: "Square" is refused.
         if (v == "4:3") {
             o.aspect = Aspect::FourThree;
         } else if (v == "square") {
             o.aspect = Aspect::Square;
         } else {
             return Refuse("--aspect", "4:3 or square", v, e);
         }
         return true;
     }},
    {"--mute", "", "no sound (the bars and meters still move with the music)",
     [](Options& o, std::string_view, std::string&) { return o.mute = true; }},
    {"--stereo-separation", "PERCENT",
     "how far apart the music's left and right are: 0 mono, 100 libopenmpt's own mix, 200 hard "
     "apart as on the Amiga (default 70)",
     [](Options& o, std::string_view v, std::string& e) {
         int percent = 0;
         if (!NumberIn("--stereo-separation", "a percentage from 0 to 200", v, 0, 200, percent,
                       e)) {
             return false;
         }
         o.stereoSeparation = percent;
         return true;
     }},
    {"--help", "", "this text",
     [](Options& o, std::string_view, std::string&) { return o.help = true; }},
    {"--version", "", "the program's version",
     [](Options& o, std::string_view, std::string&) { return o.version = true; }},
};

// The row of an option, or null when there is none. Names must match exactly, so "--seed=5" is
// unknown: a value is an argument of its own. The pointer leads into the static table and stays
// valid.
const OptionEntry* Find(std::string_view name) {
    // An alias without a row, so that the help and the manual page do not list it.
    if (name == "-h") name = "--help";
    for (const OptionEntry& entry : kOptions) {
        if (entry.name == name) return &entry;
    }
    return nullptr;
}

// The key names a script takes, for --help and the manual page.
constexpr std::string_view kKeyNames =
    "Enter, Esc, Space, Tab, Backspace, a-z, A-Z, 0-9, F1-F12, Up, Down, Left, Right, Home, End, "
    "PgUp, PgDn, Ins, Del, CtrlC, CtrlBreak, or a key's code (Minus, Numpad7), each after Shift+, "
    "Ctrl+ or Alt+ where it is held with them (Shift+F1, Alt+x).";

// `text` in lines of at most `width` bytes, broken between words (a longer word stands alone).
std::vector<std::string_view> WrapWords(std::string_view text, std::size_t width) {
    // The lines are views into `text`, so its characters must outlive them. An empty text gives no
    // lines at all.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        std::size_t end = text.size();
        if (end > width) {
            // The search starts at index `width`, one past the last byte that fits, because a
            // space there still leaves a full line: "hello world" at width 5 gives "hello" and
            // then "world".
            end = text.rfind(' ', width);
            // No space within reach means that the first word is longer than the line: it is taken
            // whole up to the next space, or to the end of the text.
            if (end == std::string_view::npos || end == 0) end = text.find(' ');
            if (end == std::string_view::npos) end = text.size();
        }
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end);
        while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    }
    return lines;
}

std::string WithoutBackticks(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c != '`') out += c;
    }
    return out;
}

}  // namespace

// Goes by the spelling alone and never looks at the disk. The trailing slash is tested first, so
// "clip.mp4/" is a folder; "CLIP.MP4" is a video, since the endings match in either case.
// OutputsOf appends "audio.wav" straight to a folder's path and counts on that slash.
std::optional<RecordKind> RecordKindOf(std::string_view path) {
    if (path.size() > 1 && path.back() == '/') return RecordKind::Folder;
    if (path == "/") return RecordKind::Folder;
    if (EndsWithNoCase(path, ".mp4")) return RecordKind::Mp4;
    if (EndsWithNoCase(path, ".webm")) return RecordKind::Webm;
    if (EndsWithNoCase(path, ".mkv")) return RecordKind::Mkv;
    return std::nullopt;
}

namespace {

// kForm is a text not written as a moment, kPast one that is well written but too late. They are
// kept apart because ParseMoment has a different message for each.
enum class WhenFault { kNone, kForm, kPast };

// False for an empty part, which is how ":30" and "1:05." come to be refused.
bool Digits(std::string_view part) {
    return !part.empty() &&
           std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Digits (a form checked already) as a number up to `last`; kPast beyond it, however many digits.
WhenFault NumberUpTo(std::string_view digits, std::uint64_t last, std::uint64_t& value) {
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars reports a number too big for 64 bits as out of range and leaves `value` alone.
    // That case counts as kPast too, so that a hundred digits get the same answer as a number just
    // beyond `last`.
    if (error == std::errc::result_out_of_range || (error == std::errc() && value > last)) {
        return WhenFault::kPast;
    }
    return error == std::errc() ? WhenFault::kNone : WhenFault::kForm;
}

// Reads a plain retrace number or a machine time, told apart by the colon. `retrace` is to be used
// only with kNone: with kPast it may hold a number beyond the limit, or its old value.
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
    // Without a dot the length is npos, and substr then takes all that follows the colon.
    const std::string_view secondsText = rest.substr(0, dot);
    const std::string_view fractionText =
        dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
    // Seconds need both digits, so "1:5" is refused where "1:05" is not. The size is checked here
    // because the digits are read by index below. A dot needs one or two digits after it.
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
    // A single digit means tenths: ".5" is 50 hundredths, the same as ".50".
    if (fractionText.size() == 1) fraction *= 10;
    // More minutes than a day holds lie past the last moment: nothing below can overflow.
    std::uint64_t minutes = 0;
    if (const WhenFault fault = NumberUpTo(minutesText, kDayUs / 60'000'000, minutes);
        fault != WhenFault::kNone) {
        return fault;
    }
    // Counted in hundredths of a second, then 10'000 us for each. For 1:02.5 that is (1 * 60 + 2)
    // * 100 + 50 = 6250 hundredths, or 62'500'000 us.
    const std::uint64_t us = ((minutes * 60 + seconds) * 100 + fraction) * 10'000;
    // The first retrace at or after `us`: retrace n falls at floor(n * 1e9 / rate) us, which is
    // at or after `us` exactly when n * 1e9 / rate is, so n is us * rate / 1e9 rounded up.
    retrace = (us * platform::kRetraceRateMilliHz + 999'999'999ULL) / 1'000'000'000ULL;
    // Needed although the minutes were checked: a full day's minutes pass that check, and seconds
    // after them can still lead beyond the last retrace.
    return retrace > kLastMoment ? WhenFault::kPast : WhenFault::kNone;
}

}  // namespace

// `what` is used in the message alone, as the name of the option or field at fault. `error` may be
// null when the caller wants no message, and it is not touched on success.
std::optional<std::uint64_t> ParseMoment(std::string_view what, std::string_view text,
                                         std::string* error) {
    std::uint64_t retrace = 0;
    const WhenFault fault = ReadWhen(text, retrace);
    if (fault == WhenFault::kNone) return retrace;
    if (error != nullptr) {
        if (fault == WhenFault::kPast) {
            *error = PastLastMoment(what, text);
        } else {
            // Called for the message it writes. Its result, false, has no use here, as the nullopt
            // below reports the failure.
            Refuse(what, "a retrace number or m:ss.cc", text, *error);
        }
    }
    return std::nullopt;
}

// Passes no place for a message, so the empty name is never shown.
std::optional<std::uint64_t> ParseWhen(std::string_view text) {
    return ParseMoment("", text);
}

// Up to 40 characters are shown as they are. A text of 100 digits is cut to its first 20, then
// "... (100 characters)", which keeps the message readable.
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
    // Cut to whole hundredths and not rounded, so the text never names a time after the retrace.
    // 12345 hundredths print as 2:03.45; the minutes run on past 59, as there is no field for
    // hours, and ReadWhen takes them in that form.
    const std::uint64_t hundredths = platform::RetraceTimeUs(retrace) / 10'000;
    char text[32];
    std::snprintf(text, sizeof text, "%llu:%02llu.%02llu",
                  static_cast<unsigned long long>(hundredths / 6000),
                  static_cast<unsigned long long>(hundredths / 100 % 60),
                  static_cast<unsigned long long>(hundredths % 100));
    return text;
}

bool ParseKeyScript(const std::string& text, Options& options, std::string& error) {
    // Starts afresh, so that a later --keys replaces an earlier one and does not add to it. After
    // a bad item the list holds the keys before it, so a caller must drop the options on false, as
    // ParseOptions does.
    options.keys.clear();
    if (text == "auto") {
        options.keyMode = KeyMode::Auto;
        return true;
    }
    options.keyMode = KeyMode::Script;
    std::size_t start = 0;
    // `start` may equal the size: that is the empty item of an empty script or after a last comma,
    // and the break below ends there. After a last item with text, `start` is one past the size
    // and the loop ends by itself.
    while (start <= text.size()) {
        // The min turns npos into the end of the text, so that the last item needs no case of its
        // own.
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string item = text.substr(start, comma - start);
        start = comma + 1;
        // Empty items are passed over: "5:a,,9:b," holds two keys.
        if (item.empty()) {
            if (comma == text.size()) break;
            continue;
        }
        const std::size_t colon = item.find(':');
        ScriptedKey scripted;
        // Looked up only when there is a colon: npos + 1 wraps to 0, and the whole item would be
        // taken for a key name.
        const auto key =
            colon == std::string::npos ? std::nullopt : platform::KeyByName(item.substr(colon + 1));
        // The part before the colon must be a number and nothing else, so "3500:Enter, 6200:Esc"
        // fails at its second item because of the space.
        if (colon == std::string::npos || !ParseNumber(item.substr(0, colon), scripted.retrace) ||
            !key) {
            error =
                "bad key script item '" + Printable(item) + "' (want RETRACE:KEY, e.g. 3500:Enter)";
            return false;
        }
        scripted.key = *key;
        options.keys.push_back(scripted);
    }
    // Items may be written in any order, and the list comes out by rising retrace. The sort is
    // stable so that keys at one retrace stay in the order they were written.
    std::stable_sort(
        options.keys.begin(), options.keys.end(),
        [](const ScriptedKey& a, const ScriptedKey& b) { return a.retrace < b.retrace; });
    return true;
}

namespace {

// A file a run writes, with the option that names it.
struct Output {
    std::string said;  // "--sound out.wav", as the message names it
    TargetIdentity identity;
    bool known = false;  // false: its links cannot be followed (the run says why when it opens it)
};

Output OutputOf(std::string said, const std::string& path) {
    Output output;
    output.said = std::move(said);
    // A path that cannot be identified stays in the list with `known` false. OutputsAreApart tests
    // that flag before it compares an identity.
    output.known = IdentifyTarget(path, output.identity);
    return output;
}

// Every file the options name for writing (--record DIR/'s own pictures apart).
std::vector<Output> OutputsOf(const Options& options) {
    // The order of this list decides which of two clashing outputs the message names first.
    std::vector<Output> outputs;
    if (options.record) {
        const std::string said = "--record " + Printable(*options.record);
        if (RecordKindOf(*options.record) != RecordKind::Folder) {
            outputs.push_back(OutputOf(said, *options.record));
        } else if (!options.sound) {
            // The folder's sound is listed only without --sound, which takes its place: with both
            // given, no audio.wav is written there, so it cannot clash.
            outputs.push_back(OutputOf(said + " (its audio.wav)", *options.record + "audio.wav"));
        }
    }
    if (options.sound)
        outputs.push_back(OutputOf("--sound " + Printable(*options.sound), *options.sound));
    if (options.trace)
        outputs.push_back(OutputOf("--trace " + Printable(*options.trace), *options.trace));
    if (options.saveKeys) {
        outputs.push_back(
            OutputOf("--save-keys " + Printable(*options.saveKeys), *options.saveKeys));
    }
    for (const Screenshot& shot : options.screenshots) {
        outputs.push_back(
            OutputOf(std::string(shot.fourThree ? "--screenshot-4x3 " : "--screenshot ") +
                         std::to_string(shot.retrace) + ":" + Printable(shot.path),
                     shot.path));
    }
    return outputs;
}

// The retrace whose picture --record DIR/ writes under `name` ("000123.png"), if any.
std::optional<std::uint64_t> FrameOf(std::string_view name) {
    constexpr std::string_view kPng = ".png";
    if (!name.ends_with(kPng)) return std::nullopt;
    const std::string_view digits = name.substr(0, name.size() - kPng.size());
    std::uint64_t number = 0;
    // At least six digits, as the names are padded to six. ParseNumber adds the check for
    // overflow, so a name of thirty digits is no picture.
    if (digits.size() < 6 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        !ParseNumber(digits, number)) {
        return std::nullopt;
    }
    char formatted[32];
    std::snprintf(formatted, sizeof formatted, "%06llu", static_cast<unsigned long long>(number));
    // Writing the number out again and comparing leaves one spelling for each retrace: "0000123"
    // reads as 123 but would be written "000123", so it is not a picture of the recording, while
    // "1234567" is.
    if (digits != formatted) return std::nullopt;
    return number;
}

// Two outputs that name one file would destroy each other's bytes (the second open empties what
// the first writes, the saved run's rename replaces the sound); two that name one pipe would
// mix their streams for its reader. A character device (a terminal, /dev/null) keeps nothing:
// several outputs may go into it, as a shell's 2>&1 puts two into one.
bool OutputsAreApart(const Options& options, std::string& error) {
    // Two checks: first the named outputs against one another, then, for a folder recording,
    // against the pictures it will write. The first clash found ends the work with a message. It
    // looks at the file system but opens none of the outputs.
    const std::vector<Output> outputs = OutputsOf(options);
    // Fills in the message and returns false, so that a caller can return its result or store it.
    const auto sayClash = [&](const std::string& one, const std::string& other,
                              const TargetIdentity& identity) {
        error = one + " and " + other +
                (identity.exists && S_ISFIFO(identity.mode)
                     ? " name one pipe (its reader would get the two mixed)"
                     : " name one file (each would destroy what the other writes)");
        return false;
    };
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        for (std::size_t j = i + 1; j < outputs.size(); ++j) {
            const TargetIdentity& a = outputs[i].identity;
            // An output that could not be identified is not compared. The test must come before
            // SameTarget, as its identity was not filled in with success.
            if (!outputs[i].known || !outputs[j].known || !SameTarget(a, outputs[j].identity)) {
                continue;
            }
            if (a.exists && S_ISCHR(a.mode)) continue;
            return sayClash(outputs[i].said, outputs[j].said, a);
        }
    }
    if (!options.record || RecordKindOf(*options.record) != RecordKind::Folder) return true;
    // The recording's own pictures, by their names in its folder (as it will be made), and by
    // the files already there that are links to an output, or hard links of one.
    const std::uint64_t from = std::max<std::uint64_t>(1, options.clipFrom.value_or(1));
    const std::uint64_t to = options.clipTo.value_or(UINT64_MAX);
    // Only the retraces being recorded count: with --from 100 --to 200, "000150.png" is a picture
    // of the recording and "000250.png" is not, so another output may have that name.
    const auto recorded = [&](std::string_view name) {
        const std::optional<std::uint64_t> frame = FrameOf(name);
        return frame && *frame >= from && *frame <= to;
    };
    std::error_code code;
    // weakly_canonical follows the links in the part of the path that exists and keeps the rest as
    // written, so this works for a folder that is yet to be made.
    const std::filesystem::path folder =
        std::filesystem::weakly_canonical(*options.record, code).lexically_normal();
    if (code) return true;
    // Joining an empty name puts one separator at the end. The parent folders below are made the
    // same way, so the texts compare equal whether or not a path came with its slash.
    const std::string folderText = (folder / "").string();
    const std::string recordSaid = "--record " + Printable(*options.record);
    // By name, which also finds pictures not written yet: --record out/ with --screenshot
    // 5:out/000123.png clashes with the picture of retrace 123, though neither file may exist.
    for (const Output& output : outputs) {
        const std::filesystem::path path = output.identity.path;
        if (!output.known || output.identity.path.empty() ||
            (path.parent_path() / "").string() != folderText ||
            !recorded(path.filename().string())) {
            continue;
        }
        return sayClash(output.said,
                        recordSaid + " (its " + Printable(path.filename().string()) + ")",
                        output.identity);
    }
    // By identity, for files left in the folder by an earlier run: one of them may be a link to an
    // output that lies elsewhere, and its path would not show it.
    DIR* dir = ::opendir(folder.c_str());
    struct stat folderInfo {};
    // The folder's own device number is needed below, as a directory entry gives an inode without
    // its device. The folder is closed here when only fstat failed.
    if (dir == nullptr || ::fstat(::dirfd(dir), &folderInfo) != 0) {
        if (dir != nullptr) ::closedir(dir);
        return true;  // a folder yet to be made holds nothing
    }
    bool apart = true;
    // `apart` is tested before readdir, so the walk stops at the first clash.
    for (const dirent* entry = nullptr; apart && (entry = ::readdir(dir)) != nullptr;) {
        // The cheap test on the name comes first, so that other files in the folder cost nothing
        // more.
        if (!recorded(entry->d_name)) continue;
        TargetIdentity frame;
        // A link has to be followed, since its own inode is not that of the file it leads to.
        // DT_UNKNOWN means that the file system does not give types in its entries, so the file
        // itself is asked.
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            if (!IdentifyTarget((folder / entry->d_name).string(), frame)) continue;
        } else {
            // A file's inode is in its folder's entry: no look at each of thousands of pictures.
            frame.exists = true;
            frame.device = folderInfo.st_dev;
            frame.inode = entry->d_ino;
            // Only these kinds matter later: a character device is skipped, and a pipe changes the
            // wording of the message. The rest may pass as a regular file.
            frame.mode = entry->d_type == DT_CHR    ? S_IFCHR
                         : entry->d_type == DT_FIFO ? S_IFIFO
                                                    : S_IFREG;
        }
        if (frame.exists && S_ISCHR(frame.mode)) continue;
        for (const Output& output : outputs) {
            if (!output.known || !SameTarget(frame, output.identity)) continue;
            apart = sayClash(output.said,
                             recordSaid + " (its " + Printable(entry->d_name) + ", the same file)",
                             output.identity);
            // Leaves by break and not by return, so that the folder is closed below; `apart`, now
            // false, ends the outer loop.
            break;
        }
    }
    ::closedir(dir);
    return apart;
}

}  // namespace

// Applies the arguments from left to right, so a later option overrides an earlier one of its
// name, except where it adds to a list. The first error ends it. `args` starts with the first
// option, without the program's name. Checks that involve several options wait until all are read,
// so their order on the command line does not matter.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error,
                                    int* status) {
    // Set in advance for the failures below; one case changes it. It is not reset on success, so a
    // caller should read it only when no options come back.
    if (status != nullptr) *status = kUsageStatus;
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const OptionEntry* entry = Find(arg);
        if (entry == nullptr) {
            error = "unknown option '" + Printable(arg) + "' (see --help)";
            return std::nullopt;
        }
        std::string_view value;
        // The next argument is the value whatever it looks like, empty or starting with dashes;
        // `apply` judges it. The index moves on with it, so that it is not read as an option too.
        if (!entry->value.empty()) {
            if (i + 1 >= args.size()) {
                error = arg + " needs a value (" + std::string(entry->value) + ")";
                return std::nullopt;
            }
            value = args[++i];
        }
        if (!entry->apply(options, value, error)) {
            // Set by --keys @FILE when the file could not be read, which the caller tells apart
            // from a bad command line.
            if (status != nullptr && options.savedRunUnreadable) *status = kNoInputStatus;
            return std::nullopt;
        }
    }
    // After the loop, so that --seed wins over the saved run's seed in either order.
    if (!options.seed) options.seed = options.savedSeed;
    if ((options.clipFrom || options.clipTo) && !options.record && !options.sound) {
        error = "--from and --to cut a recording: --record or --sound";
        return std::nullopt;
    }
    // The same retrace for both is allowed and records that one retrace.
    if (options.clipFrom && options.clipTo && *options.clipFrom > *options.clipTo) {
        error = "--from " + WhenText(*options.clipFrom) + " (retrace " +
                std::to_string(*options.clipFrom) + ") is after --to " + WhenText(*options.clipTo) +
                " (retrace " + std::to_string(*options.clipTo) + ")";
        return std::nullopt;
    }
    // Last, because it needs every output and the clip's range, and is the one check here that
    // goes to the file system.
    if (!OutputsAreApart(options, error)) return std::nullopt;
    return options;
}

// Settles what depends on the kind of run. Without --keys a headless run plays the automatic keys
// and a windowed one gets none, being left to its user. Keys from the options count only in script
// mode.
RunDefaults DefaultsFor(const Options& options, bool headless) {
    RunDefaults defaults;
    defaults.keys = options.keyMode == KeyMode::Script ? options.keys : std::vector<ScriptedKey>{};
    defaults.autoKeys =
        options.keyMode == KeyMode::Auto || (options.keyMode == KeyMode::Default && headless);
    // 0 stands for no limit, which is the default in a window; a headless run, which nobody can
    // close, has one.
    defaults.maxRetraces = options.maxRetraces.value_or(headless ? kDefaultHeadlessMaxRetraces : 0);
    return defaults;
}

std::string UsageText() {
    std::string text = "usage: zuv-intro [options]\n";
    constexpr std::size_t kHelpColumn = 26;
    constexpr std::size_t kWidth = 100;
    for (const OptionEntry& entry : kOptions) {
        std::string line = "  " + std::string(entry.name);
        if (!entry.value.empty()) line += " " + std::string(entry.value);
        // Pads the name to the help's column, with at least two spaces after a long one. "
        // --screenshot-4x3 N:FILE.png" is 29 characters, so its help starts at 31 and its later
        // lines at 26.
        line.resize(std::max(line.size() + 2, kHelpColumn), ' ');
        // The help, wrapped at word boundaries under its own column.
        const std::string help = WithoutBackticks(entry.help);
        std::size_t at = 0;
        while (at < help.size()) {
            // The room depends on what the line holds already, so the first line of a long name
            // gets fewer words: 69 characters in the case above.
            std::size_t room = kWidth - line.size();
            std::size_t end = std::min(help.size(), at + room);
            if (end < help.size()) {
                // A space exactly at `end` counts, as the line is full without it. It must lie
                // beyond `at`, or the loop would not move on; with no such space the text is cut
                // at the full width.
                const std::size_t space = help.rfind(' ', end);
                if (space != std::string::npos && space > at) end = space;
            }
            line += help.substr(at, end - at);
            text += line + "\n";
            at = end;
            while (at < help.size() && help[at] == ' ') ++at;
            // The following lines carry no name, only blanks up to the help's column.
            line.assign(kHelpColumn, ' ');
        }
    }
    const std::string keys = "Keys: " + std::string(kKeyNames);
    for (const std::string_view line : WrapWords(keys, kWidth)) text += std::string(line) + "\n";
    return text;
}

std::string OptionsMarkdown() {
    std::string table = "| option | effect |\n| --- | --- |\n";
    for (const OptionEntry& entry : kOptions) {
        std::string name = std::string(entry.name);
        if (!entry.value.empty()) name += " " + std::string(entry.value);
        std::string value;
        // A bare bar would end the table cell, even inside backticks: "4:3|square" becomes
        // "4:3\|square". The help goes in unchanged, as it is Markdown already, so a bar in a help
        // text would have to be escaped there.
        for (const char c : name) value += c == '|' ? std::string("\\|") : std::string(1, c);
        table += "| `" + value + "` | " + std::string(entry.help) + " |\n";
    }
    return table;
}

namespace {

// A line of text for a manual page: no leading space or control character, a backslash written
// as its escape.
std::string RoffText(std::string_view text) {
    std::string out;
    for (const char c : text) out += c == '\\' ? std::string("\\e") : std::string(1, c);
    // A full stop or apostrophe at the start of a line marks a roff request. The "\&" before it
    // prints nothing and makes the line plain text. It goes in after the loop, which would
    // otherwise escape its backslash.
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    return out;
}

// Text as manual page lines of at most 80 bytes (mandoc's style), broken between words.
std::string RoffLines(std::string_view text) {
    std::string out;
    // Wrapped first and escaped after, line by line, because wrapping can bring a word such as
    // ".wav" to the start of a line. The 80 bytes are therefore counted without the escapes.
    for (const std::string_view line : WrapWords(text, 80)) out += RoffText(line) + "\n";
    return out;
}

// An option's help as mdoc lines: plain words as text, `code` as a quoted literal (with the
// punctuation that follows it as the macro's own trailing delimiters).
std::string MdocHelp(std::string_view help) {
    // Alternates between plain text and code. "recordings (`--record`, `--sound`) start" gives the
    // line "recordings", then the macro lines .Ql ( "--record" , and .Ql "--sound" ) and then the
    // line "start".
    std::string out;
    std::size_t at = 0;
    while (at < help.size()) {
        const std::size_t open = help.find('`', at);
        // Without another backtick the length is npos, which takes the rest of the help.
        std::string_view text = help.substr(at, open == std::string_view::npos ? open : open - at);
        while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
        while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
        // An opening parenthesis straight before the code is the macro's leading delimiter.
        const bool parenthesis = open != std::string_view::npos && !text.empty() &&
                                 text.back() == '(' && help[open - 1] == '(';
        // Taken off the text because the macro line prints it: left here, the parenthesis would
        // stand apart from the code with a space between them. help[open - 1] is checked as well
        // because the text has been trimmed, and a parenthesis with a space after it belongs to
        // the text.
        if (parenthesis) text.remove_suffix(1);
        while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
        // Text that was only spaces, as between two pieces of code, gives no line at all; an empty
        // line is not wanted in mdoc.
        out += RoffLines(text);
        if (open == std::string_view::npos) break;
        const std::size_t close = help.find('`', open + 1);
        const std::string_view code = help.substr(open + 1, close - open - 1);
        // The quotes keep code with spaces in it one argument of the macro. A double quote inside
        // the code would end that argument early, so the help texts must have none there.
        out += std::string(".Ql ") + (parenthesis ? "( " : "") + "\"" + RoffText(code) + "\"";
        at = close == std::string_view::npos ? help.size() : close + 1;
        // Delimiters straight after the code ("`auto`;", "`audio.wav`)") stay attached to it.
        while (at < help.size() &&
               std::string_view(".,;:)").find(help[at]) != std::string_view::npos) {
            // Each mark is a separate word: mdoc takes punctuation as a delimiter, set outside the
            // literal and without a space, only when it is an argument of its own.
            out += std::string(" ") + help[at];
            ++at;
        }
        out += "\n";
    }
    return out;
}

}  // namespace

std::string ManPage() {
    // The page mixes two kinds of text. Macro lines are added as they are, one to a line and
    // starting with a full stop; prose goes through RoffLines, which would escape that full stop
    // and turn the macro into words.
    std::string page =
        ".Dd December 26, 2026\n"
        // groff's mdoc (man on Debian 12) heads every page of section 6 "BSD Games Manual"; two
        // of its strings, set here, make that "zuv-intro Manual" (mandoc ignores them and says
        // "Games Manual"). The foot names the program and its version.
        ".ds doc-volume-operating-system zuv-intro\n"
        ".ds doc-volume-ds-6 Manual\n"
        ".Dt ZUV-INTRO 6\n"
        ".Os zuv-intro " ZUV_VERSION
        "\n"
        ".Sh NAME\n"
        ".Nm zuv-intro\n"
        ".Nd a 1990s PC demo intro on a small exact model of its PC\n"
        ".Sh SYNOPSIS\n"
        ".Nm\n"
        ".Op Ar options\n"
        ".Sh DESCRIPTION\n"
        ".Nm\n";
    // The breaks between these literals do not reach the page, since RoffLines wraps the joined
    // text afresh. Each piece therefore needs its own space before the next.
    page += RoffLines(
        "shows a short demo intro of the 1990s as a PC with a VGA card showed it: 320x200 in 256 "
        "colours, star fields, palette fades, level bars that move with tracker music, captions, "
        "and a goodbye on the 80x25 text screen.");
    page += RoffLines(
        "It opens a window with sound where a display exists; headless, it runs on a virtual "
        "clock and records the run as PNG files and a WAV file, a video, screenshots or a trace, "
        "the same options giving the same files byte for byte.");
    page += ".Pp\n";
    page += RoffLines(
        "Any key ends scene one; Esc skips scene two, any other key starts it, and a key ends "
        "it.");
    page += RoffLines(
        "In the window, Alt+Enter switches full screen, Ctrl+F5 saves screenshots into the "
        "current folder, Alt+Pause pauses and resumes (while paused, the full stop key runs one "
        "retrace on), Ctrl+F2 and Ctrl+F3 seek 5 s back and forward, and Alt+Down, Alt+Up and "
        "Alt+M turn the speaker down, up, and mute it.");
    // Opens the list that the .El after the loop closes; each option adds one .It to it.
    page += ".Sh OPTIONS\n.Bl -tag -width Ds\n";
    for (const OptionEntry& entry : kOptions) {
        // The macro .Fl prints one dash itself, so one of the two is dropped: "--seed" is passed
        // as "-seed" and shown in full.
        page += ".It Fl " + RoffText(entry.name.substr(1));
        if (!entry.value.empty()) page += " Ar " + RoffText(entry.value);
        page += "\n" + MdocHelp(entry.help);
    }
    page += ".El\n.Pp\n";
    page += RoffLines("Key names for scripts: " + std::string(kKeyNames));
    // The folder's macro is joined to the literals around it, so it must be a quoted literal, and
    // the path shown is the one built into the program.
    page += ".Sh FILES\n.Bl -tag -width Ds\n.It Pa " ZUV_DATA_INSTALLED "/\n";
    page += RoffLines(
        "from the program's folder: the data files, the intro's current directory by default");
    page += ".It Pa " ZUV_VIDEO_MODULE_INSTALLED "/libzuv-video.so\n";
    page += RoffLines(
        "from the program's folder: the video writer, loaded only by a run that records a video");
    // These numbers are typed in by hand, not taken from constants such as kUsageStatus and
    // kNoInputStatus: whoever changes a status has to change it here too.
    page +=
        ".El\n"
        ".Sh EXIT STATUS\n"
        ".Bl -tag -width Ds\n"
        ".It 0\n"
        "the intro's end\n"
        ".It 2 , 5 , 100 , 203\n";
    page += RoffLines(
        "a run-time error stop of the intro: a file not found, access denied, a read past the "
        "end of a file, the heap used up");
    page +=
        ".It 255\n"
        "Ctrl-Break, or the window closed\n"
        ".It 124\n"
        ".Fl -max-retraces\n"
        "reached\n"
        ".It 143 , 129\n"
        "SIGTERM, SIGHUP: the run ends at once, its files finished\n"
        ".It 1\n"
        "a recording, the trace, a screenshot or the saved run could not be written\n"
        ".It 64\n"
        "a bad option, two outputs that name one file, or a file given to\n"
        ".Fl -keys\n"
        "that is not a saved run\n"
        ".It 66\n"
        "the data folder does not exist, or a saved run cannot be read (or a pipe does\n"
        "not give it within 10 s)\n"
        ".El\n"
        ".Sh EXAMPLES\n"
        "Record the whole intro as a folder of PNG files and its sound:\n"
        ".Pp\n"
        ".Dl $ zuv-intro --headless --seed 1996 --keys auto --record out/\n"
        ".Pp\n"
        "Record it as a video:\n"
        ".Pp\n"
        ".Dl $ zuv-intro --headless --record intro.mp4\n"
        ".Pp\n"
        "Keep a lossless master of it, every picture and sample as the run made them:\n"
        ".Pp\n"
        ".Dl $ zuv-intro --headless --seed 1996 --keys auto --record intro.mkv\n";
    return page;
}

}  // namespace hosts
