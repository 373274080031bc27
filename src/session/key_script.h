// The keys a run presses: a script's at retrace numbers and the automatic script's that show the
// whole intro; and the record of every key pressed.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "moments/moments.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "session/notation.h"

namespace hosts {

class KeyScript {
  public:
    // `keys` sorted by retrace; `automatic`: --keys auto (Enter when each scene has shown all it
    // has: moments::kSceneOneFrames, kSceneTwoFrames).
    KeyScript(std::vector<ScriptedKey> keys, bool automatic);

    // Retrace (or unpaced frame) number `tick` has come: appends what is due to `due`, in the
    // order it is to be pressed (the script's keys, then the automatic script's).
    void Due(std::uint64_t tick, std::vector<platform::NamedKey>& due);
    // The automatic script follows the run through its events and the moments they make.
    void Follow(const platform::TraceEvent& event, std::span<const moments::Moment> made);

  private:
    std::vector<ScriptedKey> keys_;
    std::size_t next_ = 0;
    bool automatic_;
    // Which phase of the run the automatic script waits for and how many frames it has counted.
    int phase_ = 0;
    std::uint64_t frames_ = 0;
};

// A key the session pressed: at which retrace, and whether a viewer typed it (or the terminal's
// SIGINT sent it) rather than the script.
struct PressedKey {
    std::uint64_t retrace = 0;
    platform::NamedKey key;
    bool live = false;
};

}  // namespace hosts
