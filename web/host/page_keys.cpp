// The page's physical keys (KeyboardEvent.code names) as the window's keymap knows them.
#include "page_keys.h"

#include <utility>

namespace web {

namespace {

// KeyboardEvent.code names a key by its place on a US keyboard, as SDL's scancodes do (both are
// the USB keyboard's usage numbers), so the window's keymap gives each the BIOS codes.
constexpr std::pair<std::string_view, SDL_Scancode> kCodes[] = {
    {"KeyA", SDL_SCANCODE_A},
    {"KeyB", SDL_SCANCODE_B},
    {"KeyC", SDL_SCANCODE_C},
    {"KeyD", SDL_SCANCODE_D},
    {"KeyE", SDL_SCANCODE_E},
    {"KeyF", SDL_SCANCODE_F},
    {"KeyG", SDL_SCANCODE_G},
    {"KeyH", SDL_SCANCODE_H},
    {"KeyI", SDL_SCANCODE_I},
    {"KeyJ", SDL_SCANCODE_J},
    {"KeyK", SDL_SCANCODE_K},
    {"KeyL", SDL_SCANCODE_L},
    {"KeyM", SDL_SCANCODE_M},
    {"KeyN", SDL_SCANCODE_N},
    {"KeyO", SDL_SCANCODE_O},
    {"KeyP", SDL_SCANCODE_P},
    {"KeyQ", SDL_SCANCODE_Q},
    {"KeyR", SDL_SCANCODE_R},
    {"KeyS", SDL_SCANCODE_S},
    {"KeyT", SDL_SCANCODE_T},
    {"KeyU", SDL_SCANCODE_U},
    {"KeyV", SDL_SCANCODE_V},
    {"KeyW", SDL_SCANCODE_W},
    {"KeyX", SDL_SCANCODE_X},
    {"KeyY", SDL_SCANCODE_Y},
    {"KeyZ", SDL_SCANCODE_Z},
    {"Digit0", SDL_SCANCODE_0},
    {"Digit1", SDL_SCANCODE_1},
    {"Digit2", SDL_SCANCODE_2},
    {"Digit3", SDL_SCANCODE_3},
    {"Digit4", SDL_SCANCODE_4},
    {"Digit5", SDL_SCANCODE_5},
    {"Digit6", SDL_SCANCODE_6},
    {"Digit7", SDL_SCANCODE_7},
    {"Digit8", SDL_SCANCODE_8},
    {"Digit9", SDL_SCANCODE_9},
    {"Enter", SDL_SCANCODE_RETURN},
    {"Escape", SDL_SCANCODE_ESCAPE},
    {"Backspace", SDL_SCANCODE_BACKSPACE},
    {"Tab", SDL_SCANCODE_TAB},
    {"Space", SDL_SCANCODE_SPACE},
    {"Minus", SDL_SCANCODE_MINUS},
    {"Equal", SDL_SCANCODE_EQUALS},
    {"BracketLeft", SDL_SCANCODE_LEFTBRACKET},
    {"BracketRight", SDL_SCANCODE_RIGHTBRACKET},
    {"Backslash", SDL_SCANCODE_BACKSLASH},
    {"Semicolon", SDL_SCANCODE_SEMICOLON},
    {"Quote", SDL_SCANCODE_APOSTROPHE},
    {"Backquote", SDL_SCANCODE_GRAVE},
    {"Comma", SDL_SCANCODE_COMMA},
    {"Period", SDL_SCANCODE_PERIOD},
    {"Slash", SDL_SCANCODE_SLASH},
    {"F1", SDL_SCANCODE_F1},
    {"F2", SDL_SCANCODE_F2},
    {"F3", SDL_SCANCODE_F3},
    {"F4", SDL_SCANCODE_F4},
    {"F5", SDL_SCANCODE_F5},
    {"F6", SDL_SCANCODE_F6},
    {"F7", SDL_SCANCODE_F7},
    {"F8", SDL_SCANCODE_F8},
    {"F9", SDL_SCANCODE_F9},
    {"F10", SDL_SCANCODE_F10},
    {"F11", SDL_SCANCODE_F11},
    {"F12", SDL_SCANCODE_F12},
    {"Pause", SDL_SCANCODE_PAUSE},
    {"Insert", SDL_SCANCODE_INSERT},
    {"Home", SDL_SCANCODE_HOME},
    {"PageUp", SDL_SCANCODE_PAGEUP},
    {"Delete", SDL_SCANCODE_DELETE},
    {"End", SDL_SCANCODE_END},
    {"PageDown", SDL_SCANCODE_PAGEDOWN},
    {"ArrowRight", SDL_SCANCODE_RIGHT},
    {"ArrowLeft", SDL_SCANCODE_LEFT},
    {"ArrowDown", SDL_SCANCODE_DOWN},
    {"ArrowUp", SDL_SCANCODE_UP},
    {"NumpadDivide", SDL_SCANCODE_KP_DIVIDE},
    {"NumpadMultiply", SDL_SCANCODE_KP_MULTIPLY},
    {"NumpadSubtract", SDL_SCANCODE_KP_MINUS},
    {"NumpadAdd", SDL_SCANCODE_KP_PLUS},
    {"NumpadEnter", SDL_SCANCODE_KP_ENTER},
    {"Numpad0", SDL_SCANCODE_KP_0},
    {"Numpad1", SDL_SCANCODE_KP_1},
    {"Numpad2", SDL_SCANCODE_KP_2},
    {"Numpad3", SDL_SCANCODE_KP_3},
    {"Numpad4", SDL_SCANCODE_KP_4},
    {"Numpad5", SDL_SCANCODE_KP_5},
    {"Numpad6", SDL_SCANCODE_KP_6},
    {"Numpad7", SDL_SCANCODE_KP_7},
    {"Numpad8", SDL_SCANCODE_KP_8},
    {"Numpad9", SDL_SCANCODE_KP_9},
    {"NumpadDecimal", SDL_SCANCODE_KP_PERIOD},
};

}  // namespace

// Scans kCodes from the top and returns the scancode beside the first equal name, so a name listed
// twice would only ever give its first entry. The table is short and a lookup happens once per key
// press, so its order need not be sorted. zuv_page_key calls this before it queues a key.
std::optional<SDL_Scancode> ScancodeOfCode(std::string_view code) {
    for (const auto& [name, scancode] : kCodes) {
        // The whole name must match, length and case included: "F1" does not match the entry
        // "F10", and "keya" finds nothing.
        if (name == code) return scancode;
    }
    // Modifier keys pressed alone, such as "ShiftLeft", also end here, as the table has no entry
    // for them. zuv_page_key then queues nothing; their state arrives as the modifier bits of the
    // next listed key.
    return std::nullopt;
}

// Each bit is translated by itself, because the two layouts differ: passed on unchanged, kPageCtrl
// (2) would read as SDL's right Shift. For example, 18 (Ctrl 2 + Num Lock 16) becomes KMOD_LCTRL |
// KMOD_NUM, 0x0040 | 0x1000 = 0x1040. Bits outside PageModifier are dropped, and 0 gives 0.
Uint16 SdlModifiers(int modifiers) {
    int mod = 0;
    // The page's bits do not tell left from right, so Shift, Ctrl and Alt are each reported as the
    // left key. Code that tests only for a right-hand modifier would never see one from here.
    if ((modifiers & kPageShift) != 0) mod |= KMOD_LSHIFT;
    if ((modifiers & kPageCtrl) != 0) mod |= KMOD_LCTRL;
    if ((modifiers & kPageAlt) != 0) mod |= KMOD_LALT;
    // The two lock bits are independent of the held modifiers and of each other, so all five can
    // be set at once.
    if ((modifiers & kPageCapsLock) != 0) mod |= KMOD_CAPS;
    if ((modifiers & kPageNumLock) != 0) mod |= KMOD_NUM;
    // The largest flag set above is KMOD_CAPS (0x2000), so the narrowing from int loses nothing.
    return static_cast<Uint16>(mod);
}

}  // namespace web
