// The host's command-line options.
#include "hosts/options.h"

#include <algorithm>
#include <charconv>

namespace hosts {

const char* const kVersion = "zuv-intro 1.0.0";

const char* const kUsage =
    "usage: zuv-intro [options]\n"
    "  --data DIR            the intro's current directory (default: the installed data folder)\n"
    "  --headless            no window, no audio device: run on a virtual clock\n"
    "  --seed N              fix the random source (default: the time of day)\n"
    "  --keys SCRIPT         press keys at retrace numbers, e.g. 3500:Enter,6200:Esc; 'auto'\n"
    "                        shows every caption and one path loop (the headless default)\n"
    "  --record PATH         DIR/: a PNG per retrace plus audio.wav; FILE.mp4 or FILE.webm: video\n"
    "  --screenshot N:FILE   write the screen at retrace N as an indexed PNG (repeatable)\n"
    "  --trace FILE          one JSON line per platform event\n"
    "  --heap BYTES          the machine's heap budget (default 256000)\n"
    "  --unpaced             frames do not wait for the retrace\n"
    "  --max-retraces N      end the run after N retraces with status 124 (0: never; headless\n"
    "                        default one hour of machine time)\n"
    "  --exit                close the window when the intro ends\n"
    "  --fullscreen, --scale N, --aspect 4:3|square, --mute\n"
    "  --help, --version\n"
    "Keys: Enter, Esc, Space, Tab, Backspace, a-z, A-Z, 0-9, F1-F12, Up, Down, Left, Right,\n"
    "Home, End, PgUp, PgDn, Ins, Del, CtrlC, CtrlBreak.\n";

namespace {

template <typename T>
bool ParseNumber(const std::string& text, T& value) {
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

bool IsVideoPath(const std::string& path) {
    const auto endsWith = [&path](std::string_view suffix) {
        return path.size() > suffix.size() &&
               path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    return endsWith(".mp4") || endsWith(".webm");
}

bool ParseKeyScript(const std::string& text, Options& options, std::string& error) {
    options.keysGiven = true;
    options.keys.clear();
    if (text == "auto") {
        options.autoKeys = true;
        return true;
    }
    options.autoKeys = false;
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
            error = "bad key script item '" + item + "' (want RETRACE:KEY, e.g. 3500:Enter)";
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

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = arg + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--unpaced") {
            options.unpaced = true;
        } else if (arg == "--exit") {
            options.exitWhenDone = true;
        } else if (arg == "--fullscreen") {
            options.fullscreen = true;
        } else if (arg == "--mute") {
            options.mute = true;
        } else if (arg == "--data") {
            if (!value(v)) return std::nullopt;
            options.dataFolder = v;
        } else if (arg == "--seed") {
            std::uint32_t seed = 0;
            if (!value(v)) return std::nullopt;
            if (!ParseNumber(v, seed)) {
                error = "--seed wants a number from 0 to 4294967295, not '" + v + "'";
                return std::nullopt;
            }
            options.seed = seed;
        } else if (arg == "--keys") {
            if (!value(v) || !ParseKeyScript(v, options, error)) return std::nullopt;
        } else if (arg == "--record") {
            if (!value(v)) return std::nullopt;
            options.record = v;
        } else if (arg == "--screenshot") {
            if (!value(v)) return std::nullopt;
            const std::size_t colon = v.find(':');
            Screenshot shot;
            if (colon == std::string::npos || !ParseNumber(v.substr(0, colon), shot.retrace) ||
                colon + 1 >= v.size()) {
                error = "--screenshot wants N:FILE.png, not '" + v + "'";
                return std::nullopt;
            }
            shot.path = v.substr(colon + 1);
            options.screenshots.push_back(shot);
        } else if (arg == "--trace") {
            if (!value(v)) return std::nullopt;
            options.trace = v;
        } else if (arg == "--heap") {
            if (!value(v)) return std::nullopt;
            if (!ParseNumber(v, options.heapBytes)) {
                error = "--heap wants a number of bytes, not '" + v + "'";
                return std::nullopt;
            }
        } else if (arg == "--max-retraces") {
            std::uint64_t n = 0;
            if (!value(v)) return std::nullopt;
            if (!ParseNumber(v, n)) {
                error = "--max-retraces wants a number, not '" + v + "'";
                return std::nullopt;
            }
            options.maxRetraces = n;
        } else if (arg == "--scale") {
            if (!value(v)) return std::nullopt;
            if (!ParseNumber(v, options.scale) || options.scale < 1 || options.scale > 16) {
                error = "--scale wants a whole factor from 1 to 16, not '" + v + "'";
                return std::nullopt;
            }
        } else if (arg == "--aspect") {
            if (!value(v)) return std::nullopt;
            if (v == "4:3") {
                options.aspect = Aspect::FourThree;
            } else if (v == "square") {
                options.aspect = Aspect::Square;
            } else {
                error = "--aspect wants 4:3 or square, not '" + v + "'";
                return std::nullopt;
            }
        } else {
            error = "unknown option '" + arg + "' (see --help)";
            return std::nullopt;
        }
    }
    return options;
}

}  // namespace hosts
