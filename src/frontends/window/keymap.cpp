// The window's keys as a PC BIOS delivers them: SDL scancodes (US layout) named as physical keys,
// then the platform's table of BIOS pairs.
#include "frontends/window/keymap.h"

#include <string_view>

#include "platform/bios_keys.h"

namespace hosts {

namespace {

// Turns an SDL key event's scancode and modifier bits into what the platform's BIOS key functions
// take: a physical key name and a set of flags. Both MapKey and IsCtrlBreak go through KeyCode for
// the name and KeyModifiersOf for the flags, then leave the decision to the platform. Letters are
// found by arithmetic on the scancode, other keys by searching a constant table. Nothing here
// keeps state between calls, so the order of calls does not matter.
struct Named {
    SDL_Scancode scancode;
    // Refers to a string literal, so a view handed out by KeyCode stays valid for the whole run.
    std::string_view code;
};

// SDL's scancodes for the keys of a PC keyboard, by the names the platform's table uses.
constexpr Named kCodes[] = {
    {SDL_SCANCODE_ESCAPE, "Escape"},
    {SDL_SCANCODE_1, "Digit1"},
    {SDL_SCANCODE_2, "Digit2"},
    {SDL_SCANCODE_3, "Digit3"},
    {SDL_SCANCODE_4, "Digit4"},
    {SDL_SCANCODE_5, "Digit5"},
    {SDL_SCANCODE_6, "Digit6"},
    {SDL_SCANCODE_7, "Digit7"},
    {SDL_SCANCODE_8, "Digit8"},
    {SDL_SCANCODE_9, "Digit9"},
    {SDL_SCANCODE_0, "Digit0"},
    {SDL_SCANCODE_MINUS, "Minus"},
    {SDL_SCANCODE_EQUALS, "Equal"},
    {SDL_SCANCODE_BACKSPACE, "Backspace"},
    {SDL_SCANCODE_TAB, "Tab"},
    {SDL_SCANCODE_LEFTBRACKET, "BracketLeft"},
    {SDL_SCANCODE_RIGHTBRACKET, "BracketRight"},
    {SDL_SCANCODE_RETURN, "Enter"},
    {SDL_SCANCODE_SEMICOLON, "Semicolon"},
    {SDL_SCANCODE_APOSTROPHE, "Quote"},
    {SDL_SCANCODE_GRAVE, "Backquote"},
    {SDL_SCANCODE_BACKSLASH, "Backslash"},
    {SDL_SCANCODE_COMMA, "Comma"},
    {SDL_SCANCODE_PERIOD, "Period"},
    {SDL_SCANCODE_SLASH, "Slash"},
    {SDL_SCANCODE_SPACE, "Space"},
    {SDL_SCANCODE_F1, "F1"},
    {SDL_SCANCODE_F2, "F2"},
    {SDL_SCANCODE_F3, "F3"},
    {SDL_SCANCODE_F4, "F4"},
    {SDL_SCANCODE_F5, "F5"},
    {SDL_SCANCODE_F6, "F6"},
    {SDL_SCANCODE_F7, "F7"},
    {SDL_SCANCODE_F8, "F8"},
    {SDL_SCANCODE_F9, "F9"},
    {SDL_SCANCODE_F10, "F10"},
    {SDL_SCANCODE_F11, "F11"},
    {SDL_SCANCODE_F12, "F12"},
    {SDL_SCANCODE_HOME, "Home"},
    {SDL_SCANCODE_UP, "ArrowUp"},
    {SDL_SCANCODE_PAGEUP, "PageUp"},
    {SDL_SCANCODE_LEFT, "ArrowLeft"},
    {SDL_SCANCODE_RIGHT, "ArrowRight"},
    {SDL_SCANCODE_END, "End"},
    {SDL_SCANCODE_DOWN, "ArrowDown"},
    {SDL_SCANCODE_PAGEDOWN, "PageDown"},
    {SDL_SCANCODE_INSERT, "Insert"},
    {SDL_SCANCODE_DELETE, "Delete"},
    {SDL_SCANCODE_KP_DIVIDE, "NumpadDivide"},
    {SDL_SCANCODE_KP_MULTIPLY, "NumpadMultiply"},
    {SDL_SCANCODE_KP_MINUS, "NumpadSubtract"},
    {SDL_SCANCODE_KP_PLUS, "NumpadAdd"},
    {SDL_SCANCODE_KP_ENTER, "NumpadEnter"},
    {SDL_SCANCODE_KP_7, "Numpad7"},
    {SDL_SCANCODE_KP_8, "Numpad8"},
    {SDL_SCANCODE_KP_9, "Numpad9"},
    {SDL_SCANCODE_KP_4, "Numpad4"},
    {SDL_SCANCODE_KP_5, "Numpad5"},
    {SDL_SCANCODE_KP_6, "Numpad6"},
    {SDL_SCANCODE_KP_1, "Numpad1"},
    {SDL_SCANCODE_KP_2, "Numpad2"},
    {SDL_SCANCODE_KP_3, "Numpad3"},
    {SDL_SCANCODE_KP_0, "Numpad0"},
    {SDL_SCANCODE_KP_PERIOD, "NumpadDecimal"},
    {SDL_SCANCODE_PAUSE, "Pause"},
};

}  // namespace

// "KeyA".."KeyZ" for the letters; the rest from the table; empty for keys a PC does not have.
std::string_view KeyCode(SDL_Scancode scancode) {
    // Must stay in alphabetical order with all 26 entries, since the position is the scancode's
    // distance from SDL_SCANCODE_A.
    static constexpr std::string_view kLetters[] = {
        "KeyA", "KeyB", "KeyC", "KeyD", "KeyE", "KeyF", "KeyG", "KeyH", "KeyI",
        "KeyJ", "KeyK", "KeyL", "KeyM", "KeyN", "KeyO", "KeyP", "KeyQ", "KeyR",
        "KeyS", "KeyT", "KeyU", "KeyV", "KeyW", "KeyX", "KeyY", "KeyZ"};
    // SDL numbers the letters A to Z without gaps, so the C key gives index 2 and "KeyC".
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
        return kLetters[scancode - SDL_SCANCODE_A];
    }
    // A linear search. Shift, Ctrl, Alt and the lock keys have no entry, so pressed by themselves
    // they fall through to the empty name.
    for (const Named& named : kCodes) {
        if (named.scancode == scancode) return named.code;
    }
    // Callers here pass the empty name on unchecked, so the platform's functions have to accept
    // it.
    return {};
}

platform::KeyModifiers KeyModifiersOf(Uint16 mod) {
    platform::KeyModifiers modifiers;
    // SDL's mask covers the left and right keys, so either one sets the flag; the same holds for
    // Ctrl and Alt below. Left Shift with Num Lock on (0x1001) gives shift and numLock only.
    modifiers.shift = (mod & KMOD_SHIFT) != 0;
    modifiers.ctrl = (mod & KMOD_CTRL) != 0;
    modifiers.alt = (mod & KMOD_ALT) != 0;
    // Caps Lock and Num Lock report whether the lock is on, not whether the key is held.
    modifiers.capsLock = (mod & KMOD_CAPS) != 0;
    modifiers.numLock = (mod & KMOD_NUM) != 0;
    return modifiers;
}

std::optional<platform::Key> MapKey(SDL_Scancode scancode, Uint16 mod) {
    return platform::BiosKey(KeyCode(scancode), KeyModifiersOf(mod));
}

bool IsCtrlBreak(SDL_Scancode scancode, Uint16 mod) {
    return platform::IsCtrlBreak(KeyCode(scancode), KeyModifiersOf(mod));
}

}  // namespace hosts
