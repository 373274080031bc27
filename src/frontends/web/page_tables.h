// The program's tables as the page's script reads them: web/tables.js, an ES module written from
// them (tools/tables), never retyped; and what the page's program and its script agree on (the
// bits of a key's modifiers, the folder of the data files).
#pragma once

#include <string>

#include "platform/bios_keys.h"

namespace hosts {

// The bits of a key's modifiers as the page's script sends them (zuv_page_key).
struct ModifierBit {
    const char* name;  // the script's name for it
    int bit;
};
constexpr ModifierBit kModifierBits[] = {
    {"shift", 1}, {"ctrl", 2}, {"alt", 4}, {"capsLock", 8}, {"numLock", 16},
};
platform::KeyModifiers ModifiersOfBits(int bits);

// The folder of the page's program's memory the page writes the data files into.
constexpr const char* kPageDataFolder = "/data";

// The text of web/tables.js.
std::string PageTablesModule();

}  // namespace hosts
