// One run of the intro under a host: what every host shares (the key script, the recorder, the
// trace, the retrace limit, signals, console echo, the retrace count, seeking and the finish). A
// frontend adds only its clock policy, its screen output and its speaker.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "capture/capture.h"
#include "moments/moments.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "screen/screen.h"
#include "session/key_script.h"
#include "session/options.h"
#include "session/seeking.h"

namespace hosts {

// The exit status of a run whose window was closed, as Ctrl-Break would have ended it.
constexpr int kClosedStatus = 255;
// A recording of an intro that ended by itself holds its last screen, the goodbye under DOS's
// prompt, for 3 s: 211 retraces.
constexpr std::uint64_t kHeldRetraces = 211;

// Why a run ended.
enum class RunEnd {
    kProgram,       // the intro ended itself (its end, a run-time error stop, Ctrl-Break)
    kClosed,        // the user closed the window
    kTerminated,    // SIGTERM or SIGHUP
    kRetraceLimit,  // --max-retraces
    kFailed,        // the recording could not go on (a headless run stops then)
};

class Session;

// What a host adds to a session. Every call comes on the machine's thread.
//
// Keys reach the machine only at retraces: the session asks the frontend for what was typed at each
// retrace (DeliverInput) and presses it then, so that a run is fully given by its seed, its sound
// latency and the keys it pressed with their retraces; keys typed between retraces wait in the
// frontend for the next one.
class Frontend {
  public:
    virtual ~Frontend() = default;
    // The machine is on and shows the DOS prompt; machine time starts now.
    virtual void Started(Session& /*session*/, platform::Machine& /*machine*/) {}
    // Machine time moves from `fromUs` to `toUs` (no retrace between), and `sound` is the span's
    // (rendered and recorded already; empty when the span holds no frame): the clock policy (sleep
    // until then, or not at all) and the speaker. False when the user ended the run meanwhile.
    virtual bool Pass(std::uint64_t fromUs, std::uint64_t toUs,
                      std::span<const std::int16_t> sound) = 0;
    // An unpaced frame ended at `nowUs`: the machine time it ends at.
    virtual std::uint64_t UnpacedFrameEnd(std::uint64_t nowUs) = 0;
    // A retrace has come: appends the keys typed since the last one (Ctrl+Break as a key with
    // ctrlBreak set); false when the user ended the run.
    virtual bool DeliverInput(std::vector<platform::NamedKey>& /*keys*/) { return true; }
    // Retrace `number` has come: show the screen. False when the user ended the run while it was
    // shown (a window closed while paused): the run ends as machine time next moves, before that
    // span's sound is made.
    virtual bool ShowScreen(const platform::VgaAdapter& /*vga*/, std::uint64_t /*number*/) {
        return true;
    }
    // The intro starts its sound: open the speaker. Returns how many frames lie between a frame's
    // being rendered (handed to Pass) and its being heard; 0 without a speaker. Asked once a run.
    virtual std::uint64_t OpenSpeaker() { return 0; }
    // The sound ends; nothing more is rendered.
    virtual void CloseSpeaker() {}
    // A seek has landed on `machine` (a new one after a seek back) at `landing.retrace`, whose
    // screen is shown next (by ShowScreen): machine time goes on from here, and the speaker plays
    // `landing.primer` next.
    virtual void Landed(platform::Machine& /*machine*/, const Landing& /*landing*/) {}
    // A seek replays the run (no pacing, drawing or playing): its retrace `number` has come. A
    // frontend whose host must answer meanwhile (a page's browser) gives it a turn here. False
    // when the user ended the run meanwhile.
    virtual bool Replaying(std::uint64_t /*number*/) { return true; }
    // The run has come to one of the intro's moments (while a seek replays the run too): a
    // caption's at its retrace, before that screen is shown.
    virtual void Reached(const moments::Moment& /*moment*/) {}
    // The run has ended and is finished; the machine still stands.
    virtual void Ended(platform::Machine& /*machine*/, RunEnd /*end*/) {}
};

class Session final : public platform::Host {
  public:
    // `interactive`: someone watches (a window, a page) rather than a recording being the point:
    // no automatic keys and no retrace limit by default, and a recording that fails is reported
    // while the run goes on.
    Session(const Options& options, std::string dataFolder, bool interactive);
    ~Session() override;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Runs the whole intro with `frontend`: opens the recording and the trace, switches a machine
    // on with the music driver behind its driver entries, runs the intro, finishes everything.
    // Returns the process's exit status.
    int Run(Frontend& frontend);

    const Options& options() const { return options_; }
    // The last retrace that has come.
    std::uint64_t Retraces() const { return retraces_; }
    // Where console text goes besides the screen (standard output; null: nowhere).
    void EchoConsoleTo(std::FILE* stream) { echo_ = stream; }

    // Frames between the sound's being rendered and heard, as the levels follow it (0 until the
    // sound opens, and without a speaker).
    std::uint64_t LatencyFrames() const { return latency_; }
    // Every key pressed so far, in the order pressed (after a seek: of the run as it now stands).
    std::vector<PressedKey> PressedKeys() const;
    // The run as --save-keys writes it.
    SavedRun Saved() const;

    // Asks to go to retrace `retrace` (at least 1): the run goes on from there as a straight run
    // of the same seed and keys would, the keys typed after it dropped. Acted on when the frontend
    // call that asks returns, also while a seek replays the run (the new one takes its place).
    // False (said once on standard error) where a seek cannot be: while a recording, the sound or
    // the trace is written, or unpaced; and (said) past the last moment (kLastMoment).
    bool Seek(std::uint64_t retrace) { return seek_.Ask(retrace); }
    // Where the run's seeking stands: a seek asked, a replay on its way to its target, a target
    // the run's end came before.
    const Seeking& seeking() const { return seek_; }

    // Whether the intro's sound is open.
    bool SoundOpen() const { return source_ != nullptr; }

    // platform::Host
    void TimePassed(std::uint64_t fromUs, std::uint64_t toUs) override;
    void Retrace(std::uint64_t number) override;
    std::uint64_t UnpacedFrame(std::uint64_t nowUs) override;
    void WaitingForKey() override;
    void ConsoleBytes(std::string_view bytes) override;
    void OpenAudio(platform::AudioSource* source) override;
    void CloseAudio() override;
    void Trace(const platform::TraceEvent& event) override;

  private:
    // Thrown through the intro to start the run again on a new machine (a seek back).
    struct Restart {};

    // Runs the intro on a new machine, from its start (a seek back starts another: false, and
    // nothing is finished); true once the run has ended and is finished, with its exit status.
    bool RunMachine(bool first, std::optional<std::uint64_t> replayTo, int& status);
    [[noreturn]] void End(RunEnd end, int status);
    void CheckSignals();
    void CheckRetraceLimit(std::uint64_t number);
    void CheckRecording();
    // Acts on a seek asked: on from here, or a new machine (Restart thrown).
    void CheckSeek();
    // Presses the keys of retrace `number`.
    void PressKeys(std::uint64_t number);
    void Press(std::uint64_t retrace, const platform::NamedKey& key, bool live);
    // While a seek replays the run: false at retrace `number` on the way to its target, true once
    // it lands there (the frontend has been handed the landing).
    bool Land(std::uint64_t number);
    void RecordScreen(std::uint64_t number);
    // The sound of the run: muted here when --mute, recorded.
    void Sound(std::int16_t* stereo, std::size_t frames);
    // Silence before the sound starts (the output's latency), for the recording.
    void Silence(std::size_t frames);
    // The sound of [fromUs, toUs), rendered now (silence while the intro has no sound open) and
    // handed to Sound; empty when the span holds no frame.
    std::span<const std::int16_t> RenderSound(std::uint64_t fromUs, std::uint64_t toUs);
    // Completes the recording, the trace and the saved run; returns the process's status.
    int Finish(int status);
    // Saves the run (--save-keys); `urgent`: from the emergency finisher, never waiting.
    bool SaveKeys(std::string& error, bool urgent = false);
    // The run as saved, from pressed_ (under pressedMutex_).
    SavedRun SavedLocked() const;

    Options options_;
    std::string dataFolder_;
    bool interactive_;
    RunDefaults defaults_;
    Frontend* frontend_ = nullptr;
    platform::Machine* machine_ = nullptr;
    KeyScript script_;
    moments::MomentReader moments_;  // of the machine that runs
    SavedRunTarget savedRun_;        // --save-keys
    Recorder recorder_;
    TraceFile trace_;
    std::uint64_t retraces_ = 0;
    RunEnd end_ = RunEnd::kProgram;
    bool recordingFailed_ = false;  // and was said so
    IndexedImage image_;
    std::vector<std::int16_t> rendered_;  // RenderSound's span
    std::uint64_t timeOfDayUs_ = 0;       // as the run started
    std::FILE* echo_ = stdout;

    std::uint32_t seed_ = 0;
    platform::AudioSource* source_ = nullptr;
    bool soundOpened_ = false;  // the frontend's output is open (once a run)
    std::uint64_t latency_ = 0;

    mutable std::mutex pressedMutex_;  // the emergency finisher reads pressed_ from its thread
    std::vector<PressedKey> pressed_;
    std::vector<platform::NamedKey> due_;  // the keys of one retrace

    Seeking seek_;
    bool restarting_ = false;  // a seek back ends one music driver for the next
    bool viewerGone_ = false;  // the frontend said so as it showed a screen
};

}  // namespace hosts
