// The page's physical keys (KeyboardEvent.code names) as the window's keymap knows them.
#pragma once

#include <SDL.h>

#include <optional>
#include <string_view>

namespace web {

// The modifier bits web/zuv.js sends with a key.
enum PageModifier : int {
    kPageShift = 1,
    kPageCtrl = 2,
    kPageAlt = 4,
    kPageCapsLock = 8,
    kPageNumLock = 16,
};

// The key a KeyboardEvent.code names (US layout: the key's place, not its label); nothing for a
// key a PC keyboard does not have.
std::optional<SDL_Scancode> ScancodeOfCode(std::string_view code);

// PageModifier bits as SDL's KMOD_ bits, which hosts::MapKey reads.
Uint16 SdlModifiers(int modifiers);

}  // namespace web
