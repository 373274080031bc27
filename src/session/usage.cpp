// What the program says of its options: --help, README's table and the manual page.
#include "session/usage.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "session/host_actions.h"
#include "session/notation.h"
#include "session/options.h"
#include "system/install.h"

namespace hosts {

// The manual page's prose (packaging/zuv-intro.6.in), compiled in by the build.
extern const char* const kManPageTemplate;

namespace {

// `text` in lines of at most `width` bytes, broken between words (a longer word stands alone).
std::vector<std::string_view> WrapWords(std::string_view text, std::size_t width) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        std::size_t end = text.size();
        if (end > width) {
            end = text.rfind(' ', width);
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

namespace {

constexpr std::size_t kHelpColumn = 26;
constexpr std::size_t kHelpWidth = 100;

// One entry of --help: `head` ("  --seed N"), then its help wrapped at word boundaries under its
// own column.
std::string HelpEntry(std::string line, std::string_view markdown) {
    std::string text;
    line.resize(std::max(line.size() + 2, kHelpColumn), ' ');
    const std::string help = WithoutBackticks(markdown);
    std::size_t at = 0;
    while (at < help.size()) {
        std::size_t room = kHelpWidth - line.size();
        std::size_t end = std::min(help.size(), at + room);
        if (end < help.size()) {
            const std::size_t space = help.rfind(' ', end);
            if (space != std::string::npos && space > at) end = space;
        }
        line += help.substr(at, end - at);
        text += line + "\n";
        at = end;
        while (at < help.size() && help[at] == ' ') ++at;
        line.assign(kHelpColumn, ' ');
    }
    return text;
}

// Where a host action is, in words.
std::string_view WhereIs(const HostActionEntry& entry) {
    if (entry.sides == (kWindow | kPage)) return "the window and the page";
    return (entry.sides & kWindow) != 0 ? "the window" : "the page";
}

}  // namespace

std::string UsageText() {
    std::string text = "usage: zuv-intro [options]\n";
    for (const OptionEntry& entry : OptionTable()) {
        std::string line = "  " + std::string(entry.name);
        if (!entry.value.empty()) line += " " + std::string(entry.value);
        text += HelpEntry(line, entry.help);
    }
    const std::string keys = "Keys: " + std::string(kKeyNames);
    for (const std::string_view line : WrapWords(keys, kHelpWidth)) {
        text += std::string(line) + "\n";
    }
    text += "The window's and the page's own keys (they never reach the intro):\n";
    for (const HostActionEntry& entry : HostActions()) {
        text += HelpEntry("  " + std::string(entry.keys),
                          std::string(entry.help) + " (" + std::string(WhereIs(entry)) + ")");
    }
    return text;
}

std::string OptionsMarkdown() {
    std::string table = "| option | effect |\n| --- | --- |\n";
    for (const OptionEntry& entry : OptionTable()) {
        std::string name = std::string(entry.name);
        if (!entry.value.empty()) name += " " + std::string(entry.value);
        std::string value;
        for (const char c : name) value += c == '|' ? std::string("\\|") : std::string(1, c);
        table += "| `" + value + "` | " + std::string(entry.help) + " |\n";
    }
    return table;
}

std::string HostActionsMarkdown() {
    std::string table = "| keys | does | in |\n| --- | --- | --- |\n";
    for (const HostActionEntry& entry : HostActions()) {
        // A key that is punctuation alone reads as the key in code.
        const std::string keys =
            entry.keys.size() == 1 ? "`" + std::string(entry.keys) + "`" : std::string(entry.keys);
        table += "| " + keys + " | " + std::string(entry.help) + " | " +
                 std::string(WhereIs(entry)) + " |\n";
    }
    return table;
}

namespace {

// A line of text for a manual page: no leading space or control character, a backslash written
// as its escape.
std::string RoffText(std::string_view text) {
    std::string out;
    for (const char c : text) out += c == '\\' ? std::string("\\e") : std::string(1, c);
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    return out;
}

// Text as manual page lines of at most 80 bytes (mandoc's style), broken between words.
std::string RoffLines(std::string_view text) {
    std::string out;
    for (const std::string_view line : WrapWords(text, 80)) out += RoffText(line) + "\n";
    return out;
}

// An option's help as mdoc lines: plain words as text, `code` as a quoted literal (with the
// punctuation that follows it as the macro's own trailing delimiters).
std::string MdocHelp(std::string_view help) {
    std::string out;
    std::size_t at = 0;
    while (at < help.size()) {
        const std::size_t open = help.find('`', at);
        std::string_view text = help.substr(at, open == std::string_view::npos ? open : open - at);
        while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
        while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
        // An opening parenthesis straight before the code is the macro's leading delimiter.
        const bool parenthesis = open != std::string_view::npos && !text.empty() &&
                                 text.back() == '(' && help[open - 1] == '(';
        if (parenthesis) text.remove_suffix(1);
        while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
        out += RoffLines(text);
        if (open == std::string_view::npos) break;
        const std::size_t close = help.find('`', open + 1);
        const std::string_view code = help.substr(open + 1, close - open - 1);
        out += std::string(".Ql ") + (parenthesis ? "( " : "") + "\"" + RoffText(code) + "\"";
        at = close == std::string_view::npos ? help.size() : close + 1;
        // Delimiters straight after the code ("`auto`;", "`audio.wav`)") stay attached to it.
        while (at < help.size() &&
               std::string_view(".,;:)").find(help[at]) != std::string_view::npos) {
            out += std::string(" ") + help[at];
            ++at;
        }
        out += "\n";
    }
    return out;
}

// The manual page's OPTIONS section: the table, then the key names a script takes.
std::string OptionsSection() {
    std::string section = ".Bl -tag -width Ds\n";
    for (const OptionEntry& entry : OptionTable()) {
        section += ".It Fl " + RoffText(entry.name.substr(1));
        if (!entry.value.empty()) section += " Ar " + RoffText(entry.value);
        section += "\n" + MdocHelp(entry.help);
    }
    section += ".El\n.Pp\n";
    section += RoffLines("Key names for scripts: " + std::string(kKeyNames));
    return section;
}

// The manual page's list of the host's own keys.
std::string HostActionsList() {
    std::string list = ".Bl -tag -width Ds\n";
    for (const HostActionEntry& entry : HostActions()) {
        list += ".It " + RoffText(entry.keys) + "\n" +
                RoffLines(std::string(entry.help) + " (" + std::string(WhereIs(entry)) + ")");
    }
    return list + ".El\n";
}

// `text` with every `marker` in it replaced by `value`.
void Fill(std::string& text, std::string_view marker, std::string_view value) {
    for (std::size_t at = text.find(marker); at != std::string::npos;
         at = text.find(marker, at + value.size())) {
        text.replace(at, marker.size(), value);
    }
}

}  // namespace

std::string ManPage() {
    std::string page;
    // The template's own comments (.\" lines) are not the page's.
    std::string_view rest = kManPageTemplate;
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find('\n'), rest.size() - 1) + 1;
        const std::string_view line = rest.substr(0, end);
        if (!line.starts_with(".\\\"")) page += line;
        rest.remove_prefix(end);
    }
    Fill(page, "@VERSION@", kVersion);
    Fill(page, "@DATA_INSTALLED@", kDataInstalled);
    Fill(page, "@VIDEO_MODULE@", std::string(kVideoModuleInstalled) + "/" + kVideoModuleName);
    Fill(page, "@HOST_KEYS@\n", HostActionsList());
    Fill(page, "@OPTIONS@\n", OptionsSection());
    return page;
}

}  // namespace hosts
