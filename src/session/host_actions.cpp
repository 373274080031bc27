// The host's own keys: one table of actions, and the one way of finding a key's.
#include "session/host_actions.h"

namespace hosts {

namespace {

// The rows fill HostActionEntry by position, so the three bools after the sides are repeats,
// afterEnd and whilePaused, in that order. No key code stands in two rows, so the first match in
// FindHostAction is the only one; if a code is put into a second row, row order decides wherever
// both rows' modifiers fit.
constexpr HostActionEntry kHostActions[] = {
    {HostAction::kFullscreen,
     "fullscreen",
     "Alt+Enter",
     {"Enter", "NumpadEnter"},
     Held::kYes,
     Held::kEither,
     kWindow | kPage,
     false,
     true,
     false,
     "Full screen",
     "full screen on and off"},
    {HostAction::kScreenshot,
     "screenshot",
     "Ctrl+F5",
     {"F5", ""},
     Held::kNo,
     Held::kYes,
     kWindow | kPage,
     false,
     true,
     false,
     "Screenshot",
     "the screen as it is (an indexed PNG) and as a 4:3 monitor showed it (1600x1200): into the "
     "current folder, or the page's downloads"},
    {HostAction::kPause,
     "pause",
     "Alt+Pause",
     {"Pause", ""},
     Held::kYes,
     Held::kEither,
     kWindow | kPage,
     false,
     false,
     false,
     "Pause",
     "pause and resume"},
    {HostAction::kStep,
     "step",
     ".",
     {"Period", ""},
     Held::kNo,
     Held::kNo,
     kWindow,
     true,
     false,
     true,
     "Step",
     "while paused: one retrace on"},
    {HostAction::kSeekBack,
     "seekBack",
     "Ctrl+F2",
     {"F2", ""},
     Held::kNo,
     Held::kYes,
     kWindow,
     true,
     false,
     false,
     "Back",
     "seek 5 s back"},
    {HostAction::kSeekForward,
     "seekForward",
     "Ctrl+F3",
     {"F3", ""},
     Held::kNo,
     Held::kYes,
     kWindow,
     true,
     false,
     false,
     "Forward",
     "seek 5 s forward"},
    {HostAction::kSofter,
     "softer",
     "Alt+Down",
     {"ArrowDown", ""},
     Held::kYes,
     Held::kNo,
     kWindow | kPage,
     true,
     true,
     false,
     "Softer",
     "the speaker softer"},
    {HostAction::kLouder,
     "louder",
     "Alt+Up",
     {"ArrowUp", ""},
     Held::kYes,
     Held::kNo,
     kWindow | kPage,
     true,
     true,
     false,
     "Louder",
     "the speaker louder"},
    {HostAction::kMute,
     "mute",
     "Alt+M",
     {"KeyM", ""},
     Held::kYes,
     Held::kNo,
     kWindow | kPage,
     false,
     true,
     false,
     "Mute",
     "the speaker muted, or not"},
    {HostAction::kRunAgain,
     "runAgain",
     "Alt+R",
     {"KeyR", ""},
     Held::kYes,
     Held::kNo,
     kPage,
     false,
     false,
     false,
     "Run again",
     "the page's run again, from its start"},
};

bool Matches(Held held, bool down) {
    // For kYes the inner comparison is true and wants `down` true; for kNo it is false and wants
    // `down` false.
    return held == Held::kEither || (held == Held::kYes) == down;
}

}  // namespace

std::span<const HostActionEntry> HostActions() {
    // The array is static, so the span stays valid for the whole run.
    return kHostActions;
}

const HostActionEntry* FindHostAction(HostSide side, std::string_view code,
                                      const platform::KeyModifiers& modifiers, bool paused) {
    // Rows with one key hold "" as their second code, so an empty `code` would match them below.
    if (code.empty()) return nullptr;
    for (const HostActionEntry& entry : kHostActions) {
        // A period while the run is not paused is skipped here and ends as null, which leaves the
        // key to the intro.
        if ((entry.sides & side) == 0 || (entry.whilePaused && !paused)) continue;
        if (code != entry.codes[0] && code != entry.codes[1]) continue;
        // Only the page tightens Ctrl for rows held with Alt: Ctrl+Alt+Enter is full screen in the
        // window, where the row's kEither stands, and nothing on the page.
        const Held ctrl = side == kPage && entry.alt == Held::kYes ? Held::kNo : entry.ctrl;
        if (Matches(entry.alt, modifiers.alt) && Matches(ctrl, modifiers.ctrl)) return &entry;
    }
    return nullptr;
}

}  // namespace hosts
