// Key names of scripts and the BIOS (character, scan code) pairs they press.
#pragma once

#include <optional>
#include <string_view>

#include "platform/keyboard.h"

namespace hosts {

struct NamedKey {
    platform::Key key;
    bool ctrlBreak = false;
};

// Enter, Esc, Space, Tab, Backspace, a-z (A-Z shifted), 0-9, F1-F12, Up, Down, Left, Right, Home,
// End, PgUp, PgDn, Ins, Del, CtrlC, CtrlBreak. Names are matched without regard to case except
// single letters.
std::optional<NamedKey> KeyByName(std::string_view name);

}  // namespace hosts
