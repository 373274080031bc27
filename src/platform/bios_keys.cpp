// The US keyboard as int 16h delivers it, and the key names of scripts.
#include "platform/bios_keys.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

namespace {

// A BIOS key word: scan code in the high byte, character in the low byte; 0: the BIOS queues
// nothing for that combination.
using Word = std::uint16_t;

enum class Kind : std::uint8_t {
    kPlain,   // modifiers pick the column
    kLetter,  // Caps Lock swaps the normal and the shifted column
    kKeypad,  // Num Lock swaps them (the shifted column holds the digits)
};

struct Entry {
    std::string_view code;
    Word normal, shift, ctrl, alt;
    Kind kind = Kind::kPlain;
};

// Keys without a character (cursor and function keys) give character 0; the enhanced keyboard's
// keys (F11, F12, the grey cursor block) are translated the way the enhanced read hands them to an
// old program: E0h becomes 0.
constexpr Entry kKeys[] = {
    {"Escape", 0x011B, 0x011B, 0x011B, 0x0100},
    {"Digit1", 0x0231, 0x0221, 0, 0x7800},
    {"Digit2", 0x0332, 0x0340, 0x0300, 0x7900},
    {"Digit3", 0x0433, 0x0423, 0, 0x7A00},
    {"Digit4", 0x0534, 0x0524, 0, 0x7B00},
    {"Digit5", 0x0635, 0x0625, 0, 0x7C00},
    {"Digit6", 0x0736, 0x075E, 0x071E, 0x7D00},
    {"Digit7", 0x0837, 0x0826, 0, 0x7E00},
    {"Digit8", 0x0938, 0x092A, 0, 0x7F00},
    {"Digit9", 0x0A39, 0x0A28, 0, 0x8000},
    {"Digit0", 0x0B30, 0x0B29, 0, 0x8100},
    {"Minus", 0x0C2D, 0x0C5F, 0x0C1F, 0x8200},
    {"Equal", 0x0D3D, 0x0D2B, 0, 0x8300},
    {"Backspace", 0x0E08, 0x0E08, 0x0E7F, 0x0E00},
    {"Tab", 0x0F09, 0x0F00, 0x9400, 0xA500},
    {"BracketLeft", 0x1A5B, 0x1A7B, 0x1A1B, 0x1A00},
    {"BracketRight", 0x1B5D, 0x1B7D, 0x1B1D, 0x1B00},
    {"Enter", 0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},
    {"Semicolon", 0x273B, 0x273A, 0, 0x2700},
    {"Quote", 0x2827, 0x2822, 0, 0x2800},
    {"Backquote", 0x2960, 0x297E, 0, 0x2900},
    {"Backslash", 0x2B5C, 0x2B7C, 0x2B1C, 0x2B00},
    {"Comma", 0x332C, 0x333C, 0, 0x3300},
    {"Period", 0x342E, 0x343E, 0, 0x3400},
    {"Slash", 0x352F, 0x353F, 0, 0x3500},
    {"Space", 0x3920, 0x3920, 0x3920, 0x3920},
    {"F1", 0x3B00, 0x5400, 0x5E00, 0x6800},
    {"F2", 0x3C00, 0x5500, 0x5F00, 0x6900},
    {"F3", 0x3D00, 0x5600, 0x6000, 0x6A00},
    {"F4", 0x3E00, 0x5700, 0x6100, 0x6B00},
    {"F5", 0x3F00, 0x5800, 0x6200, 0x6C00},
    {"F6", 0x4000, 0x5900, 0x6300, 0x6D00},
    {"F7", 0x4100, 0x5A00, 0x6400, 0x6E00},
    {"F8", 0x4200, 0x5B00, 0x6500, 0x6F00},
    {"F9", 0x4300, 0x5C00, 0x6600, 0x7000},
    {"F10", 0x4400, 0x5D00, 0x6700, 0x7100},
    {"F11", 0x8500, 0x8700, 0x8900, 0x8B00},
    {"F12", 0x8600, 0x8800, 0x8A00, 0x8C00},
    {"Home", 0x4700, 0x4700, 0x7700, 0x9700},
    {"ArrowUp", 0x4800, 0x4800, 0x8D00, 0x9800},
    {"PageUp", 0x4900, 0x4900, 0x8400, 0x9900},
    {"ArrowLeft", 0x4B00, 0x4B00, 0x7300, 0x9B00},
    {"ArrowRight", 0x4D00, 0x4D00, 0x7400, 0x9D00},
    {"End", 0x4F00, 0x4F00, 0x7500, 0x9F00},
    {"ArrowDown", 0x5000, 0x5000, 0x9100, 0xA000},
    {"PageDown", 0x5100, 0x5100, 0x7600, 0xA100},
    {"Insert", 0x5200, 0x5200, 0x9200, 0xA200},
    {"Delete", 0x5300, 0x5300, 0x9300, 0xA300},
    {"NumpadDivide", 0x352F, 0x352F, 0x9500, 0xA400},
    {"NumpadMultiply", 0x372A, 0x372A, 0x9600, 0x3700},
    {"NumpadSubtract", 0x4A2D, 0x4A2D, 0x8E00, 0x4A00},
    {"NumpadAdd", 0x4E2B, 0x4E2B, 0x9000, 0x4E00},
    {"NumpadEnter", 0x1C0D, 0x1C0D, 0x1C0A, 0xA600},
    // Alt with a keypad digit types a character code in the BIOS, queued only when Alt is
    // released; we queue nothing for it.
    {"Numpad7", 0x4700, 0x4737, 0x7700, 0, Kind::kKeypad},
    {"Numpad8", 0x4800, 0x4838, 0x8D00, 0, Kind::kKeypad},
    {"Numpad9", 0x4900, 0x4939, 0x8400, 0, Kind::kKeypad},
    {"Numpad4", 0x4B00, 0x4B34, 0x7300, 0, Kind::kKeypad},
    {"Numpad5", 0x4C00, 0x4C35, 0x8F00, 0, Kind::kKeypad},
    {"Numpad6", 0x4D00, 0x4D36, 0x7400, 0, Kind::kKeypad},
    {"Numpad1", 0x4F00, 0x4F31, 0x7500, 0, Kind::kKeypad},
    {"Numpad2", 0x5000, 0x5032, 0x9100, 0, Kind::kKeypad},
    {"Numpad3", 0x5100, 0x5133, 0x7600, 0, Kind::kKeypad},
    {"Numpad0", 0x5200, 0x5230, 0x9200, 0, Kind::kKeypad},
    {"NumpadDecimal", 0x5300, 0x532E, 0x9300, 0, Kind::kKeypad},
};

// The letter keys' scan codes, a to z.
constexpr std::array<std::uint8_t, 26> kLetterScan = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

std::optional<Entry> Find(std::string_view code) {
    if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z') {
        const int n = code[3] - 'A';
        const Word scan = static_cast<Word>(kLetterScan[static_cast<std::size_t>(n)] << 8);
        return Entry{code,
                     static_cast<Word>(scan | ('a' + n)),
                     static_cast<Word>(scan | ('A' + n)),
                     static_cast<Word>(scan | (n + 1)),  // Ctrl+A is 1 ... Ctrl+Z is 26
                     scan,
                     Kind::kLetter};
    }
    for (const Entry& entry : kKeys) {
        if (entry.code == code) return entry;
    }
    return std::nullopt;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// Script names that are not a single letter or digit: the physical key and what is held with it.
// The first name of a key is the one KeyName gives it.
struct ScriptName {
    std::string_view name;
    std::string_view code;
    bool ctrl = false;
};
constexpr ScriptName kScriptNames[] = {
    {"Enter", "Enter"},
    {"Esc", "Escape"},
    {"Escape", "Escape"},
    {"Space", "Space"},
    {"Tab", "Tab"},
    {"Backspace", "Backspace"},
    {"F1", "F1"},
    {"F2", "F2"},
    {"F3", "F3"},
    {"F4", "F4"},
    {"F5", "F5"},
    {"F6", "F6"},
    {"F7", "F7"},
    {"F8", "F8"},
    {"F9", "F9"},
    {"F10", "F10"},
    {"F11", "F11"},
    {"F12", "F12"},
    {"Up", "ArrowUp"},
    {"Down", "ArrowDown"},
    {"Left", "ArrowLeft"},
    {"Right", "ArrowRight"},
    {"Home", "Home"},
    {"End", "End"},
    {"PgUp", "PageUp"},
    {"PgDn", "PageDown"},
    {"Ins", "Insert"},
    {"Del", "Delete"},
    {"CtrlC", "KeyC", true},
};

// The physical key a name without modifiers stands for: a letter (a capital one shifted), a digit,
// a script name, or the key's own code ("Minus", "Numpad7", "KeyA"), in any case.
bool PlainName(std::string_view name, bool letterCase, std::string& code, KeyModifiers& modifiers) {
    if (name.size() == 1) {
        const char c = name[0];
        if (c >= 'a' && c <= 'z') {
            code = std::string("Key") + static_cast<char>(c - 'a' + 'A');
        } else if (c >= 'A' && c <= 'Z') {
            code = std::string("Key") + c;
            modifiers.shift = modifiers.shift || letterCase;
        } else if (c >= '0' && c <= '9') {
            code = std::string("Digit") + c;
        }
        return !code.empty();
    }
    for (const ScriptName& named : kScriptNames) {
        if (!EqualsNoCase(name, named.name)) continue;
        code = named.code;
        modifiers.ctrl = modifiers.ctrl || named.ctrl;
        return true;
    }
    if (name.size() == 4 && EqualsNoCase(name.substr(0, 3), "key") &&
        std::isalpha(static_cast<unsigned char>(name[3])) != 0) {
        code = std::string("Key") +
               static_cast<char>(std::toupper(static_cast<unsigned char>(name[3])));
        return true;
    }
    for (const Entry& entry : kKeys) {
        if (!EqualsNoCase(name, entry.code)) continue;
        code = entry.code;
        return true;
    }
    return false;
}

bool SameKey(const Key& a, const Key& b) {
    return a.character == b.character && a.scanCode == b.scanCode;
}

}  // namespace

std::optional<Key> BiosKey(std::string_view code, const KeyModifiers& modifiers) {
    const std::optional<Entry> entry = Find(code);
    if (!entry) return std::nullopt;
    Word word = 0;
    if (modifiers.alt) {
        word = entry->alt;
    } else if (modifiers.ctrl) {
        word = entry->ctrl;
    } else {
        bool shifted = modifiers.shift;
        if (entry->kind == Kind::kLetter && modifiers.capsLock) shifted = !shifted;
        if (entry->kind == Kind::kKeypad && modifiers.numLock) shifted = !shifted;
        word = shifted ? entry->shift : entry->normal;
    }
    if (word == 0) return std::nullopt;
    return Key{static_cast<std::uint8_t>(word & 0xFF), static_cast<std::uint8_t>(word >> 8)};
}

bool IsCtrlBreak(std::string_view code, const KeyModifiers& modifiers) {
    return code == "Pause" && modifiers.ctrl;
}

std::optional<NamedKey> KeyByName(std::string_view name) {
    if (EqualsNoCase(name, "ctrlbreak")) return NamedKey{{}, true};
    // Modifier prefixes: Shift+, Ctrl+, Alt+, in any order and case.
    KeyModifiers modifiers;
    bool prefixed = false;
    for (;;) {
        const std::size_t plus = name.find('+');
        if (plus == std::string_view::npos || plus + 1 == name.size()) break;
        const std::string_view modifier = name.substr(0, plus);
        if (EqualsNoCase(modifier, "shift")) {
            modifiers.shift = true;
        } else if (EqualsNoCase(modifier, "ctrl")) {
            modifiers.ctrl = true;
        } else if (EqualsNoCase(modifier, "alt")) {
            modifiers.alt = true;
        } else {
            return std::nullopt;
        }
        prefixed = true;
        name.remove_prefix(plus + 1);
    }
    std::string code;
    // After a prefix a letter names the key alone: "Ctrl+A" is "Ctrl+a".
    if (!PlainName(name, !prefixed, code, modifiers)) return std::nullopt;
    const std::optional<Key> key = BiosKey(code, modifiers);
    if (!key) return std::nullopt;
    return NamedKey{*key, false};
}

std::string KeyName(const NamedKey& key) {
    if (key.ctrlBreak) return "CtrlBreak";
    const auto names = [&key](std::string_view name) {
        const std::optional<NamedKey> named = KeyByName(name);
        return named && !named->ctrlBreak && SameKey(named->key, key.key);
    };
    // The short names first: a letter, a digit, a script name.
    for (const char* const set :
         {"abcdefghijklmnopqrstuvwxyz", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "0123456789"}) {
        for (const char* c = set; *c != 0; ++c) {
            if (names(std::string_view(c, 1))) return std::string(1, *c);
        }
    }
    for (const ScriptName& named : kScriptNames) {
        if (names(named.name)) return std::string(named.name);
    }
    // Then a physical key with what is held: every pair the table gives has such a name.
    for (const std::string_view code : KeyCodes()) {
        for (const std::string_view prefix : {"", "Shift+", "Ctrl+", "Alt+"}) {
            const std::string name = std::string(prefix) + std::string(code);
            if (names(name)) return name;
        }
    }
    return {};
}

std::vector<std::string_view> KeyCodes() {
    static constexpr std::string_view kLetters[] = {
        "KeyA", "KeyB", "KeyC", "KeyD", "KeyE", "KeyF", "KeyG", "KeyH", "KeyI",
        "KeyJ", "KeyK", "KeyL", "KeyM", "KeyN", "KeyO", "KeyP", "KeyQ", "KeyR",
        "KeyS", "KeyT", "KeyU", "KeyV", "KeyW", "KeyX", "KeyY", "KeyZ"};
    std::vector<std::string_view> codes(std::begin(kLetters), std::end(kLetters));
    for (const Entry& entry : kKeys) codes.push_back(entry.code);
    return codes;
}

}  // namespace platform
