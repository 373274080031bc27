// The window's keys as a PC BIOS delivers them: SDL scancodes (US layout) to (character, scan
// code) pairs.
#pragma once

#include <SDL.h>

#include <optional>
#include <string_view>

#include "platform/bios_keys.h"
#include "platform/keyboard.h"

namespace hosts {

// The pair the BIOS keyboard handler (int 16h) queues for a physical key pressed with the
// modifiers in `mod` (SDL's KMOD_ bits: Shift, Ctrl, Alt, Caps Lock, Num Lock); Alt before Ctrl
// before Shift, as the BIOS looks at them. Nothing for keys that queue nothing: modifiers and lock
// keys, combinations the BIOS ignores (Ctrl+1), Pause, and keys a PC keyboard does not have.
std::optional<platform::Key> MapKey(SDL_Scancode scancode, Uint16 mod);

// The physical key `scancode` by its KeyboardEvent.code name ("KeyA", "Enter", "F5"); empty for
// keys a PC keyboard does not have.
std::string_view KeyCode(SDL_Scancode scancode);
// SDL's KMOD_ bits as the platform's modifiers.
platform::KeyModifiers KeyModifiersOf(Uint16 mod);

// Ctrl+Break: the Pause key with Ctrl held. It queues no pair of its own (MapKey gives none); the
// keyboard service's break handling does the rest.
bool IsCtrlBreak(SDL_Scancode scancode, Uint16 mod);

}  // namespace hosts
