// Going to another moment of a run, as its own small part of the session: a seek asked, the replay
// on the way to its target (unseen, unheard, unpaced), and what the landing hands over. A seek
// forward replays on from where the run stands; a seek back starts a new machine that replays the
// run from its start, pressing again the keys the viewer typed up to the target (the script's own
// keys come again by themselves).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/bios_keys.h"
#include "session/key_script.h"

namespace hosts {

// What a landing hands over: the retrace it stands at (its screen is shown next), and the sound
// of the latency's frames before it, which the speaker is to play next.
struct Landing {
    std::uint64_t retrace = 0;
    std::span<const std::int16_t> primer;
};

class Seeking {
  public:
    // `refusal`: why the run cannot seek (it is written or unpaced); null when it can.
    explicit Seeking(const char* refusal) : refusal_(refusal) {}

    // Why the run cannot seek; null when it can.
    const char* Refusal() const { return refusal_; }
    // Asks to go to retrace `retrace` (at least 1), acted on at the next Take. False (said once on
    // standard error) where the run cannot seek; and (said) past the last moment (kLastMoment).
    bool Ask(std::uint64_t retrace);
    // True once a seek is asked, until it is taken.
    bool Asked() const { return asked_.has_value(); }
    // True while a replay is on its way, and the retrace it goes to.
    bool Replaying() const { return replaying_; }
    std::uint64_t Target() const { return target_; }
    // The retrace a seek was going to when the intro ended on the way there; nullopt when no seek
    // passed the end.
    std::optional<std::uint64_t> PassedEnd() const { return passedEnd_; }

    // What an asked seek makes of a run that stands at retrace `at`.
    enum class Step {
        kNone,  // none asked
        kOn,    // forward: the run replays on from here
        kBack,  // back: a new machine is to replay the run (KeepViewerKeys first)
    };
    Step Take(std::uint64_t at);
    // A seek back: of the keys the run pressed, the viewer's up to the target are pressed again.
    void KeepViewerKeys(const std::vector<PressedKey>& pressed);
    // A machine begins that replays the run up to `retrace` (at least 1): the run's --start-at, or
    // the target of a seek back.
    void Replay(std::uint64_t retrace);
    // A Ctrl+C in the terminal ends a replay at `number`: its Ctrl-Break is pressed there, and the
    // run lands there.
    void StopAt(std::uint64_t number);
    // The viewer's keys the replay presses again at retrace `number`, appended to `due`.
    void ReplayedKeys(std::uint64_t number, std::vector<platform::NamedKey>& due);
    // The run's sound as it is made: its last `latencyFrames` are what a landing hands over.
    void Heard(std::span<const std::int16_t> sound, std::uint64_t latencyFrames);
    // The replay lands at `number`: it is over, and this is what it hands over (valid until the
    // next sound is heard).
    Landing Land(std::uint64_t number, std::uint64_t latencyFrames);
    // The run has ended (by itself, while replaying: then it stands at its end, before the
    // target, which PassedEnd gives from now on).
    void Ended(bool byItself);

  private:
    const char* refusal_;
    bool refusalSaid_ = false;
    std::optional<std::uint64_t> asked_;
    bool replaying_ = false;
    std::uint64_t target_ = 0;
    std::vector<ScriptedKey> viewerKeys_;  // the viewer's keys a seek back presses again
    std::size_t nextViewerKey_ = 0;
    std::vector<std::int16_t> tail_;  // the run's last sound, to prime the speaker with
    std::optional<std::uint64_t> passedEnd_;
};

}  // namespace hosts
