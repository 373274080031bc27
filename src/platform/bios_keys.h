// The keys of a PC keyboard (US layout) and the (character, scan code) pairs its BIOS queues for
// them: one table for every host's keyboard and for key scripts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keyboard.h"

namespace platform {

// Modifier keys held, and the lock keys' states.
struct KeyModifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool capsLock = false;
    bool numLock = false;
};

// The pair the BIOS keyboard handler (int 16h) queues when the physical key `code` is pressed with
// `modifiers`; Alt before Ctrl before Shift, as the BIOS looks at them. Keys are named as the web's
// KeyboardEvent.code names them ("KeyA", "Digit1", "Enter", "ArrowUp", "Numpad7", "F11"...).
// Nothing for keys that queue nothing: modifiers and lock keys, combinations the BIOS ignores
// (Ctrl+1), Pause, and keys a PC keyboard does not have.
std::optional<Key> BiosKey(std::string_view code, const KeyModifiers& modifiers);

// Ctrl+Break: the Pause key with Ctrl held. It queues no pair of its own (BiosKey gives none);
// the keyboard's break handling does the rest.
bool IsCtrlBreak(std::string_view code, const KeyModifiers& modifiers);

// A key as a key script names it: Enter, Esc, Space, Tab, Backspace, a-z (A-Z shifted), 0-9,
// F1-F12, Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del, CtrlC, CtrlBreak; or any physical
// key by its code ("Minus", "Numpad7", "KeyA"); each may follow modifiers held with it ("Shift+",
// "Ctrl+", "Alt+": "Shift+F1", "Alt+x", "Ctrl+Left"). Names are matched without regard to case
// except single letters without a modifier.
struct NamedKey {
    Key key;
    bool ctrlBreak = false;
};
std::optional<NamedKey> KeyByName(std::string_view name);

// A name that KeyByName reads back as `key` (the shortest form first: "Enter", "A", then
// "Shift+F1", "Alt+KeyX"); empty for a pair no key of the table gives.
std::string KeyName(const NamedKey& key);

// The codes of every physical key the table knows.
std::vector<std::string_view> KeyCodes();

}  // namespace platform
