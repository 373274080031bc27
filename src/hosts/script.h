// Keys pressed by script at retrace numbers, and the automatic script that shows the whole intro.
#pragma once

#include <cstdint>
#include <vector>

#include "hosts/options.h"
#include "platform/host.h"
#include "platform/keyboard.h"

namespace hosts {

class KeyScript {
  public:
    // `keys` sorted by retrace; `automatic`: --keys auto (Enter when the last caption has stood
    // as long as scene one shows it, Enter when scene two has flown its path once).
    KeyScript(std::vector<ScriptedKey> keys, bool automatic);

    // Retrace (or unpaced frame) number `tick` has come: presses what is due on `keyboard`.
    void Tick(platform::Keyboard& keyboard, std::uint64_t tick);
    // The automatic script follows the run through its events.
    void Trace(const platform::TraceEvent& event);

  private:
    std::vector<ScriptedKey> keys_;
    std::size_t next_ = 0;
    bool automatic_;
    // Which phase of the run the automatic script waits for and how many frames it has counted.
    int phase_ = 0;
    std::uint64_t frames_ = 0;
};

}  // namespace hosts
