// The window's physical keys as the BIOS delivers them: a table of keys, modifiers and pairs.
#include <gtest/gtest.h>

#if ZUV_HAVE_WINDOW

#include "frontends/window/keymap.h"

namespace {

struct Case {
    SDL_Scancode scancode;
    Uint16 mod;
    int character;  // -1: the BIOS queues nothing
    int scanCode;
};

TEST(WindowKeymap, KeysAndModifiersGiveTheBiosPairs) {
    const Case cases[] = {
        // Letters: Shift and Caps Lock give capitals (together: small again), Ctrl 1-26, Alt 0.
        {SDL_SCANCODE_A, KMOD_NONE, 'a', 0x1E},
        {SDL_SCANCODE_A, KMOD_LSHIFT, 'A', 0x1E},
        {SDL_SCANCODE_A, KMOD_CAPS, 'A', 0x1E},
        {SDL_SCANCODE_A, KMOD_CAPS | KMOD_RSHIFT, 'a', 0x1E},
        {SDL_SCANCODE_A, KMOD_LCTRL, 1, 0x1E},
        {SDL_SCANCODE_Z, KMOD_RCTRL, 26, 0x2C},
        {SDL_SCANCODE_Q, KMOD_LALT, 0, 0x10},
        {SDL_SCANCODE_M, KMOD_LALT | KMOD_LCTRL, 0, 0x32},  // Alt wins over Ctrl
        {SDL_SCANCODE_C, KMOD_LCTRL, 3, 0x2E},              // Ctrl+C is character 3
        // Digits and punctuation with their shifted forms.
        {SDL_SCANCODE_1, KMOD_NONE, '1', 0x02},
        {SDL_SCANCODE_1, KMOD_LSHIFT, '!', 0x02},
        {SDL_SCANCODE_0, KMOD_NONE, '0', 0x0B},
        {SDL_SCANCODE_2, KMOD_LSHIFT, '@', 0x03},
        {SDL_SCANCODE_2, KMOD_LCTRL, 0, 0x03},  // Ctrl+2 is NUL
        {SDL_SCANCODE_1, KMOD_LCTRL, -1, 0},    // the BIOS ignores Ctrl+1
        {SDL_SCANCODE_5, KMOD_LALT, 0, 0x7C},
        {SDL_SCANCODE_MINUS, KMOD_LSHIFT, '_', 0x0C},
        {SDL_SCANCODE_SLASH, KMOD_LSHIFT, '?', 0x35},
        {SDL_SCANCODE_GRAVE, KMOD_NONE, '`', 0x29},
        {SDL_SCANCODE_APOSTROPHE, KMOD_LSHIFT, '"', 0x28},
        // Enter, Esc, Backspace, Tab, Space.
        {SDL_SCANCODE_RETURN, KMOD_NONE, 13, 0x1C},
        {SDL_SCANCODE_RETURN, KMOD_LCTRL, 10, 0x1C},
        {SDL_SCANCODE_KP_ENTER, KMOD_NONE, 13, 0x1C},
        {SDL_SCANCODE_ESCAPE, KMOD_NONE, 27, 0x01},
        {SDL_SCANCODE_ESCAPE, KMOD_LSHIFT, 27, 0x01},
        {SDL_SCANCODE_BACKSPACE, KMOD_NONE, 8, 0x0E},
        {SDL_SCANCODE_BACKSPACE, KMOD_LCTRL, 0x7F, 0x0E},
        {SDL_SCANCODE_TAB, KMOD_NONE, 9, 0x0F},
        {SDL_SCANCODE_TAB, KMOD_LSHIFT, 0, 0x0F},
        {SDL_SCANCODE_SPACE, KMOD_NONE, 32, 0x39},
        // Keys without a character: function keys with their own Shift, Ctrl and Alt codes.
        {SDL_SCANCODE_F1, KMOD_NONE, 0, 0x3B},
        {SDL_SCANCODE_F1, KMOD_LSHIFT, 0, 0x54},
        {SDL_SCANCODE_F1, KMOD_LCTRL, 0, 0x5E},
        {SDL_SCANCODE_F1, KMOD_LALT, 0, 0x68},
        {SDL_SCANCODE_F10, KMOD_LSHIFT, 0, 0x5D},
        {SDL_SCANCODE_F12, KMOD_NONE, 0, 0x86},
        // Cursor block.
        {SDL_SCANCODE_UP, KMOD_NONE, 0, 0x48},
        {SDL_SCANCODE_DOWN, KMOD_NONE, 0, 0x50},
        {SDL_SCANCODE_LEFT, KMOD_NONE, 0, 0x4B},
        {SDL_SCANCODE_RIGHT, KMOD_LSHIFT, 0, 0x4D},
        {SDL_SCANCODE_LEFT, KMOD_LCTRL, 0, 0x73},
        {SDL_SCANCODE_HOME, KMOD_NONE, 0, 0x47},
        {SDL_SCANCODE_END, KMOD_NONE, 0, 0x4F},
        {SDL_SCANCODE_PAGEUP, KMOD_NONE, 0, 0x49},
        {SDL_SCANCODE_PAGEDOWN, KMOD_NONE, 0, 0x51},
        {SDL_SCANCODE_INSERT, KMOD_NONE, 0, 0x52},
        {SDL_SCANCODE_DELETE, KMOD_NONE, 0, 0x53},
        // The keypad: digits with Num Lock, cursor keys without it.
        {SDL_SCANCODE_KP_8, KMOD_NUM, '8', 0x48},
        {SDL_SCANCODE_KP_8, KMOD_NONE, 0, 0x48},
        {SDL_SCANCODE_KP_8, KMOD_NUM | KMOD_LSHIFT, 0, 0x48},
        // Nothing: modifiers, lock keys, Pause, keys a PC keyboard lacks.
        {SDL_SCANCODE_LSHIFT, KMOD_LSHIFT, -1, 0},
        {SDL_SCANCODE_CAPSLOCK, KMOD_NONE, -1, 0},
        {SDL_SCANCODE_PAUSE, KMOD_NONE, -1, 0},
        {SDL_SCANCODE_PAUSE, KMOD_LCTRL, -1, 0},
        {SDL_SCANCODE_F13, KMOD_NONE, -1, 0},
        {SDL_SCANCODE_UNKNOWN, KMOD_NONE, -1, 0},
    };
    for (const Case& c : cases) {
        const auto key = hosts::MapKey(c.scancode, c.mod);
        const std::string what =
            std::string(SDL_GetScancodeName(c.scancode)) + " mod " + std::to_string(c.mod);
        if (c.character < 0) {
            EXPECT_FALSE(key) << what;
            continue;
        }
        ASSERT_TRUE(key) << what;
        EXPECT_EQ(key->character, c.character) << what;
        EXPECT_EQ(key->scanCode, c.scanCode) << what;
    }
}

TEST(WindowKeymap, CtrlPauseIsCtrlBreak) {
    EXPECT_TRUE(hosts::IsCtrlBreak(SDL_SCANCODE_PAUSE, KMOD_LCTRL));
    EXPECT_TRUE(hosts::IsCtrlBreak(SDL_SCANCODE_PAUSE, KMOD_RCTRL | KMOD_LSHIFT));
    EXPECT_FALSE(hosts::IsCtrlBreak(SDL_SCANCODE_PAUSE, KMOD_NONE));
    EXPECT_FALSE(hosts::IsCtrlBreak(SDL_SCANCODE_C, KMOD_LCTRL));  // Ctrl+C is only a character
}

}  // namespace

#endif  // ZUV_HAVE_WINDOW
