// Keys pressed by script at retrace numbers, the automatic script that shows the whole intro, and
// the saved form of a run (its seed, its sound latency and every key it pressed).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "moments/moments.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "session/options.h"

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

// "123:Enter,456:Esc": the notation --keys reads, for keys in the order they were pressed.
std::string FormatKeyScript(const std::vector<ScriptedKey>& keys);

// A saved run (--save-keys, read back by --keys @FILE): a small text file of four lines,
//   zuv-keys 1
//   seed 1996
//   latency 4096
//   keys 123:Enter,456:Esc
// each ending with a line feed.
struct SavedRun {
    std::uint32_t seed = 0;
    std::uint64_t latencyFrames = 0;  // at most player's one second (48000)
    std::vector<ScriptedKey> keys;    // in the order they were pressed
};
// The largest saved run that is read: a million bytes (about 80000 keys).
constexpr std::size_t kMaxSavedRunBytes = 1'000'000;
// How long --keys @FILE waits for a pipe or a device (/dev/stdin, a terminal) to give the whole
// saved run, its end included (the writer closing it): a pipe nobody writes never ends.
constexpr int kSavedRunWaitMs = 10'000;

std::string FormatSavedRun(const SavedRun& run);
// Parses a saved run's text; false with a message (what is wrong, where).
bool ParseSavedRun(const std::string& text, SavedRun& run, std::string& error);
// Reads `path` (a file, or a pipe or a device until it ends, for at most `waitMs`, said on
// standard error after a second); false with a message and `status`: 66 when it cannot be read
// or does not end in time, 64 when it is not a saved run.
bool ReadSavedRun(const std::string& path, SavedRun& run, std::string& error, int& status,
                  int waitMs = kSavedRunWaitMs);

}  // namespace hosts
