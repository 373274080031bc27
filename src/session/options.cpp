// The host's command-line options: the table and the parser.
#include "session/options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <type_traits>

#include "platform/clock.h"
#include "session/saved_run_file.h"
#include "system/printable.h"

namespace hosts {

namespace {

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
    // The number is read into a local first, so a refused value leaves `out` as it was.
    T number{};
    // ParseNumber already fails on trailing characters and on numbers beyond T, so the two
    // comparisons only narrow T's own range. With --scale, "20" parses and is then refused as
    // above 16.
    if (!ParseNumber(value, number) || number < low || number > high) {
        return Refuse(option, wanted, value, error);
    }
    out = number;
    return true;
}

// The limits are those of `out`'s type, so the type of the variable a caller passes decides what
// is accepted: with a std::uint32_t, 4294967295 is taken and 4294967296 refused.
template <typename T>
bool AnyNumber(std::string_view option, std::string_view wanted, std::string_view value, T& out,
               std::string& error) {
    return NumberIn(option, wanted, value, std::numeric_limits<T>::min(),
                    std::numeric_limits<T>::max(), out, error);
}

// A value that names a file or a folder: an empty one names nothing.
bool NonEmpty(std::string_view option, std::string_view value, std::string& error) {
    if (!value.empty()) return true;
    // This has its own wording because Refuse would quote the value, and an empty one would show
    // as a bare pair of quotes.
    error = std::string(option) + " wants a name, and the value given is empty";
    return false;
}

// Only the text is lowered, so `suffix` must be given in lower case.
bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
    // A text as long as the suffix is refused too: ".png" alone has no name before its ending.
    if (text.size() <= suffix.size()) return false;
    const std::string_view tail = text.substr(text.size() - suffix.size());
    return std::equal(tail.begin(), tail.end(), suffix.begin(), [](char a, char b) {
        // std::tolower is undefined for negative values other than EOF, which a plain char of a
        // non-ASCII name can be; hence the cast.
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
}

bool ParseScreenshot(std::string_view option, std::string_view value, bool fourThree,
                     Options& options, std::string& error) {
    // The first colon ends the retrace, and later ones belong to the path: "120:a:b.png" is
    // retrace 120 and the file "a:b.png". The part before it must be a plain number, as
    // ParseNumber does not read m:ss.
    const std::size_t colon = value.find(':');
    Screenshot shot;
    // A PNG is written only under a name that says so (s.jpg would hold a PNG).
    if (colon == std::string_view::npos || !ParseNumber(value.substr(0, colon), shot.retrace) ||
        !EndsWithNoCase(value.substr(colon + 1), ".png")) {
        return Refuse(option, "N:FILE.png", value, error);
    }
    shot.path = std::string(value.substr(colon + 1));
    shot.fourThree = fourThree;
    // Screenshots add up in the order given, both kinds in one list, where most other options
    // overwrite their earlier value.
    options.screenshots.push_back(shot);
    return true;
}

// A moment (see ParseMoment) into `out`, or the option's refusal.
bool Moment(std::string_view option, std::string_view value, std::optional<std::uint64_t>& out,
            std::string& error) {
    // ParseMoment writes the message itself, with the option's name in front, because it tells a
    // malformed moment from one past the last. `out` is set only on success.
    const std::optional<std::uint64_t> retrace = ParseMoment(option, value, &error);
    if (!retrace) return false;
    out = retrace;
    return true;
}

// Each row holds a name, the placeholder for its value, its help and the function that applies it.
// An empty placeholder marks a switch: ParseOptions then takes no further argument and passes an
// empty value. The functions return false with `error` filled to refuse; a switch returns its own
// assignment, which is true. Checks that involve more than one option wait until ParseOptions has
// read them all, since options may come in any order.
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
         // A plain number is needed here because AnyNumber takes its type, and so its limits, from
         // this variable; o.seed itself must also be able to say that no seed was given.
         std::uint32_t seed = 0;
         if (!AnyNumber("--seed", "a number from 0 to 4294967295", v, seed, e)) return false;
         o.seed = seed;
         return true;
     }},
    {"--keys", "SCRIPT",
     "presses keys at retrace numbers: `3500:Enter,6200:Esc`; `auto` (the headless default) shows "
     "every caption and one path loop; an empty script presses none; `@FILE`: a run saved with "
     "`--save-keys` (its seed too, unless `--seed` is given)",
     [](Options& o, std::string_view v, std::string& e) {
         // The emptiness test must come before v[0]. An empty script goes to ParseKeyScript, which
         // sets KeyMode::Script with no keys, so a headless run then does not fall back to the
         // automatic script.
         if (v.empty() || v[0] != '@') return ParseKeyScript(std::string(v), o, e);
         SavedRun run;
         int status = kUsageStatus;
         if (!ReadSavedRun(std::string(v.substr(1)), run, e, status)) {
             e = "--keys " + e;
             // The function can only return false, so this flag carries the kind of failure to
             // ParseOptions, which turns it into the exit status.
             o.savedRunUnreadable = status == kNoInputStatus;
             return false;
         }
         // Keys from a file count as a script, so DefaultsFor passes them on as they are and
         // leaves the automatic script off.
         o.keyMode = KeyMode::Script;
         o.keys = std::move(run.keys);
         // The file's seed is kept apart from o.seed, so that --seed wins whether it stands before
         // or after --keys.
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
         // A path of no known kind stops here, so OutputsOf and OutputsAreApart only meet a folder
         // or one of the video files.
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
         return NumberIn("--frame-us", "a number of microseconds from 1 to 1000000", v, 1,
                         1'000'000, o.frameUs, e);
     }},
    {"--max-retraces", "N",
     "ends a run after N retraces with status 124 (0: never; headless default: one hour of "
     "machine time)",
     [](Options& o, std::string_view v, std::string& e) {
         std::uint64_t n = 0;
         if (!AnyNumber("--max-retraces", "a number", v, n, e)) return false;
         // A given 0 is stored and differs from no option at all: DefaultsFor fills in the
         // headless limit only when nothing was given, so `--max-retraces 0` runs without one.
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
         // The words are compared exactly, so "Square" is refused.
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

// A name must match whole: "--seed=5" and a shortened "--full" are both unknown, since the value
// is a separate argument.
const OptionEntry* Find(std::string_view name) {
    // The short form is mapped here and has no row of its own, so a list made from the table does
    // not show it.
    if (name == "-h") name = "--help";
    for (const OptionEntry& entry : kOptions) {
        if (entry.name == name) return &entry;
    }
    return nullptr;
}

// Every file the options name for writing (--record DIR/'s own pictures apart).
std::vector<NamedOutput> OutputsOf(const Options& options) {
    // Each output pairs the option as the user gave it, for messages, with the path as it was
    // given. The printable form must not be used as the path.
    std::vector<NamedOutput> outputs;
    if (options.record) {
        const std::string said = "--record " + Printable(*options.record);
        if (RecordKindOf(*options.record) != RecordKind::Folder) {
            // With --sound the folder gets no audio.wav of its own, so that name is not claimed.
            // The folder form carries its trailing slash, so the name is simply appended: "out/"
            // gives "out/audio.wav".
            outputs.push_back({said, *options.record});
        } else if (!options.sound) {
            outputs.push_back({said + " (its audio.wav)", *options.record + "audio.wav"});
        }
    }
    if (options.sound) outputs.push_back({"--sound " + Printable(*options.sound), *options.sound});
    if (options.trace) outputs.push_back({"--trace " + Printable(*options.trace), *options.trace});
    if (options.saveKeys) {
        outputs.push_back({"--save-keys " + Printable(*options.saveKeys), *options.saveKeys});
    }
    for (const Screenshot& shot : options.screenshots) {
        outputs.push_back({std::string(shot.fourThree ? "--screenshot-4x3 " : "--screenshot ") +
                               std::to_string(shot.retrace) + ":" + Printable(shot.path),
                           shot.path});
    }
    return outputs;
}

// The outputs of `options` are apart, --record DIR/'s pictures too.
bool OutputsAreApart(const Options& options, std::string& error) {
    std::optional<RecordedFolder> folder;
    if (options.record && RecordKindOf(*options.record) == RecordKind::Folder) {
        // The folder's pictures are described by a range of retraces instead of one entry each. It
        // starts at 1 even for `--from 0`, and without --to it is open to the largest number:
        // `--from 0 --to 20` gives 1 to 20.
        folder = RecordedFolder{{"--record " + Printable(*options.record), *options.record},
                                std::max<std::uint64_t>(1, options.clipFrom.value_or(1)),
                                options.clipTo.value_or(UINT64_MAX)};
    }
    return OutputsApart(OutputsOf(options), folder, error);
}

}  // namespace

// Applies the arguments from left to right and stops at the first refusal, then checks the options
// against each other. On failure the result is nullopt and `error` says why. `status` may be null;
// it is set to the usage status at the start and not reset on success, so it means something only
// with a nullopt.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error,
                                    int* status) {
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
        if (!entry->value.empty()) {
            // Only a missing argument is refused here. An empty one is passed on, because `--keys
            // ""` is valid; options that need a name refuse it through NonEmpty.
            if (i + 1 >= args.size()) {
                error = arg + " needs a value (" + std::string(entry->value) + ")";
                return std::nullopt;
            }
            // The next argument is the value whatever it looks like, and the increment keeps the
            // loop from reading it as an option: in `--trace --mute`, "--mute" is the trace's file
            // name. The view points into `args`, so a function that keeps the value copies it into
            // a string.
            value = args[++i];
        }
        if (!entry->apply(options, value, error)) {
            if (status != nullptr && options.savedRunUnreadable) *status = kNoInputStatus;
            return std::nullopt;
        }
    }
    // This must follow the loop, when it is known whether --seed was given. With neither seed, the
    // field stays unset.
    if (!options.seed) options.seed = options.savedSeed;
    if ((options.clipFrom || options.clipTo) && !options.record && !options.sound) {
        error = "--from and --to cut a recording: --record or --sound";
        return std::nullopt;
    }
    // Equal moments pass, since --to includes its own retrace: `--from 100 --to 100` records one.
    if (options.clipFrom && options.clipTo && *options.clipFrom > *options.clipTo) {
        error = "--from " + WhenText(*options.clipFrom) + " (retrace " +
                std::to_string(*options.clipFrom) + ") is after --to " + WhenText(*options.clipTo) +
                " (retrace " + std::to_string(*options.clipTo) + ")";
        return std::nullopt;
    }
    // The check needs the final --sound, --from and --to, because they decide whether audio.wav is
    // written and which pictures the folder gets.
    if (!OutputsAreApart(options, error)) return std::nullopt;
    return options;
}

// `headless` is passed in and not read from the options, since a run can also be headless without
// --headless, where no display exists.
RunDefaults DefaultsFor(const Options& options, bool headless) {
    RunDefaults defaults;
    defaults.keys = options.keyMode == KeyMode::Script ? options.keys : std::vector<ScriptedKey>{};
    // With no --keys, a headless run gets the automatic script and a window gets none; an explicit
    // `auto` turns it on in both. It is never on together with scripted keys, which need
    // KeyMode::Script.
    defaults.autoKeys =
        options.keyMode == KeyMode::Auto || (options.keyMode == KeyMode::Default && headless);
    // 0 stands for no limit, which is what a window gets unless the option is given.
    defaults.maxRetraces = options.maxRetraces.value_or(headless ? kDefaultHeadlessMaxRetraces : 0);
    return defaults;
}

std::span<const OptionEntry> OptionTable() {
    // These are the same rows, in the same order, that Find searches, so an option added to the
    // table is parsed and listed from one place.
    return kOptions;
}

}  // namespace hosts
