// Keys pressed by script at retrace numbers, the automatic script that shows the whole intro, and
// the saved form of a run (its seed, its sound latency and every key it pressed).
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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

    // Retrace (or unpaced frame) number `tick` has come: appends what is due to `due`, in the
    // order it is to be pressed (the script's keys, then the automatic script's).
    void Due(std::uint64_t tick, std::vector<platform::NamedKey>& due);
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

// Where --save-keys puts the run. A regular file at the end of the path's links (followed as
// OpenTarget follows them), or a name not taken yet, is replaced whole when the run ends: the
// run goes into a new file beside it, renamed over it, so that saving over the file the run was
// read from, or a run cut off while saving, never leaves half a file. A pipe or a character
// device (a terminal, /dev/stdout, /dev/null) is written into, as a shell's redirection writes
// it: opened as the run starts (a pipe waits for its reader then, as the sound's does). Anything
// else (a folder, a socket, a block device) is refused before the run.
class SavedRunTarget {
  public:
    SavedRunTarget() = default;
    ~SavedRunTarget();
    SavedRunTarget(const SavedRunTarget&) = delete;
    SavedRunTarget& operator=(const SavedRunTarget&) = delete;

    // Looks at what `path` leads to, and opens a pipe or a device. False with "cannot write
    // PATH: CAUSE".
    bool Open(const std::string& path, std::string& error);
    // Writes `text`, once: from the run's end or from the emergency finisher, whichever comes
    // first (a later call writes nothing and is true). `urgent` (the emergency finisher): never
    // waits, a pipe takes what fits. False with a message.
    bool Write(std::string_view text, std::string& error, bool urgent = false);

  private:
    std::string path_;  // as given
    std::string file_;  // the file replaced, when not a stream
    int fd_ = -1;       // the pipe or the device
    std::atomic<bool> claimed_{false};
};

}  // namespace hosts
