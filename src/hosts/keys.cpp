// Key names of scripts and the BIOS (character, scan code) pairs they press.
#include "hosts/keys.h"

#include <array>
#include <cctype>
#include <cstdint>

namespace hosts {

namespace {

// One name longer than a single character, with the pair it presses. EqualsLower folds only the
// caller's text, so a name written here with a capital would match nothing.
struct Entry {
    std::string_view name;
    // 0 for a key that types no character, such as f1 or up; the scan code alone tells those
    // apart.
    std::uint8_t character;
    std::uint8_t scanCode;
};

// The count must follow the list: if an entry goes and 29 stays, the spare one has an empty name,
// which an empty key name would match.
constexpr std::array<Entry, 29> kNamed = {{
    {"enter", 13, 0x1C},    {"esc", 27, 0x01}, {"space", 32, 0x39}, {"tab", 9, 0x0F},
    {"backspace", 8, 0x0E}, {"f1", 0, 0x3B},   {"f2", 0, 0x3C},     {"f3", 0, 0x3D},
    {"f4", 0, 0x3E},        {"f5", 0, 0x3F},   {"f6", 0, 0x40},     {"f7", 0, 0x41},
    {"f8", 0, 0x42},        {"f9", 0, 0x43},   {"f10", 0, 0x44},    {"f11", 0, 0x85},
    {"f12", 0, 0x86},       {"up", 0, 0x48},   {"down", 0, 0x50},   {"left", 0, 0x4B},
    {"right", 0, 0x4D},     {"home", 0, 0x47}, {"end", 0, 0x4F},    {"pgup", 0, 0x49},
    {"pgdn", 0, 0x51},      {"ins", 0, 0x52},  {"del", 0, 0x53},    {"ctrlc", 3, 0x2E},
    {"escape", 27, 0x01},
}};

// Scan codes of the letter keys a-z and the digit keys 0-9 on a PC keyboard.
constexpr std::array<std::uint8_t, 26> kLetterScan = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
// Indexed by the digit, so 0 comes first with 0x0B although its key lies after the 9, which has
// 0x0A.
constexpr std::array<std::uint8_t, 10> kDigitScan = {0x0B, 0x02, 0x03, 0x04, 0x05,
                                                     0x06, 0x07, 0x08, 0x09, 0x0A};

bool EqualsLower(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != lower[i]) return false;
    }
    return true;
}

}  // namespace

std::optional<NamedKey> KeyByName(std::string_view name) {
    if (name.size() == 1) {
        const char c = name[0];
        if (c >= 'a' && c <= 'z')
            return NamedKey{{static_cast<std::uint8_t>(c), kLetterScan[c - 'a']}};
        // A capital keeps its own character but shares the letter's scan code: 'a' gives (97,
        // 0x1E) and 'A' gives (65, 0x1E).
        if (c >= 'A' && c <= 'Z')
            return NamedKey{{static_cast<std::uint8_t>(c), kLetterScan[c - 'A']}};
        if (c >= '0' && c <= '9')
            return NamedKey{{static_cast<std::uint8_t>(c), kDigitScan[c - '0']}};
    }
    // Told by the flag, which an Entry has no field for; the pair stays (0, 0).
    if (EqualsLower(name, "ctrlbreak")) return NamedKey{{0, 0}, true};
    for (const Entry& entry : kNamed) {
        if (EqualsLower(name, entry.name)) return NamedKey{{entry.character, entry.scanCode}};
    }
    return std::nullopt;
}

}  // namespace hosts
