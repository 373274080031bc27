// The host's own keys: each action (full screen, a screenshot, pause, seeking, the speaker's
// volume...) once, with its keys, its label and its help. The window and the page act on this
// table, --help, README and the manual page show it; these keys never reach the intro.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "platform/bios_keys.h"

namespace hosts {

enum class HostAction {
    kFullscreen,
    kScreenshot,
    kPause,
    kStep,
    kSeekBack,
    kSeekForward,
    kLouder,
    kSofter,
    kMute,
    kRunAgain,
};

// Whether a modifier is held for an action's key: it must be, it must not be, or either.
enum class Held { kYes, kNo, kEither };

// Where an action is.
enum HostSide : unsigned { kWindow = 1, kPage = 2 };

struct HostActionEntry {
    HostAction action;
    std::string_view name;                  // the page's name for it ("fullscreen")
    std::string_view keys;                  // as the help writes them ("Alt+Enter")
    std::array<std::string_view, 2> codes;  // the physical keys (KeyboardEvent.code; "" unused)
    Held alt;
    Held ctrl;               // Shift does not matter
    unsigned sides;          // HostSide bits
    bool repeats;            // the window acts on the key's repeats too (the page on none)
    bool afterEnd;           // the window acts on it after the run has ended
    bool whilePaused;        // only while paused (else the key is the intro's)
    std::string_view label;  // a button's or a menu's
    std::string_view help;   // Markdown: `code` in backticks
};

// The table, in the order the help lists it.
std::span<const HostActionEntry> HostActions();

// The action of `side` that the key `code` with `modifiers` stands for, while the run is `paused`
// or not; null when it is none (the key is the intro's). The page never takes Ctrl with an action
// held with Alt: a browser reports AltGr as Ctrl and Alt.
const HostActionEntry* FindHostAction(HostSide side, std::string_view code,
                                      const platform::KeyModifiers& modifiers, bool paused);

}  // namespace hosts
