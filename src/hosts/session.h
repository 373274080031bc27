// One run of the intro under a host: what every host shares (the key script, the recorder, the
// trace, the retrace limit, signals, console echo, the retrace count and the finish). A frontend
// adds only its clock policy, its screen output and its sound output.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/capture/recorder.h"
#include "hosts/capture/trace_file.h"
#include "hosts/options.h"
#include "hosts/screen.h"
#include "hosts/script.h"
#include "platform/host.h"
#include "platform/machine.h"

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
class Frontend {
  public:
    virtual ~Frontend() = default;
    // The machine is on and shows the DOS prompt; machine time starts now.
    virtual void Started(Session& /*session*/, platform::Machine& /*machine*/) {}
    // Machine time moves from `fromUs` to `toUs` (no retrace between): the clock policy (sleep
    // until then, or not at all). False when the user ended the run meanwhile.
    virtual bool Pass(std::uint64_t fromUs, std::uint64_t toUs) = 0;
    // An unpaced frame ended at `nowUs`: the machine time it ends at.
    virtual std::uint64_t UnpacedFrameEnd(std::uint64_t nowUs) = 0;
    // Gives the keyboard what the user typed; false when the user ended the run.
    virtual bool DeliverInput(platform::Keyboard& /*keyboard*/) { return true; }
    // Retrace `number` has come: show the screen.
    virtual void ShowScreen(const platform::VgaAdapter& /*vga*/, std::uint64_t /*number*/) {}
    // Sound output: pull from `source` (and hand each rendered piece to Session::Sound), or stop;
    // no Render runs after CloseSound returns.
    virtual void OpenSound(platform::AudioSource& source) = 0;
    virtual void CloseSound() = 0;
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
    // on with the player behind its driver entries, runs the intro, finishes everything. Returns
    // the process's exit status.
    int Run(Frontend& frontend);

    const Options& options() const { return options_; }
    // The last retrace that has come.
    std::uint64_t Retraces() const { return retraces_; }
    // Where console text goes besides the screen (standard output; null: nowhere).
    void EchoConsoleTo(std::FILE* stream) { echo_ = stream; }

    // The sound of the run, rendered by the frontend's output: muted here when --mute, recorded.
    // Any thread.
    void Sound(std::int16_t* stereo, std::size_t frames);
    // Silence before the sound starts (the output's latency), for the recording.
    void Silence(std::size_t frames);
    // For a frontend whose sound is rendered as machine time passes: the sound of [fromUs, toUs)
    // from `source` (silence without one), handed to Sound; empty when the span holds no frame.
    std::span<const std::int16_t> RenderSound(platform::AudioSource* source, std::uint64_t fromUs,
                                              std::uint64_t toUs);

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
    [[noreturn]] void End(RunEnd end, int status);
    void CheckSignals();
    void CheckRecording();
    void RecordScreen(std::uint64_t number);
    // Completes the recording and the trace; returns the process's status.
    int Finish(int status);

    Options options_;
    std::string dataFolder_;
    bool interactive_;
    RunDefaults defaults_;
    Frontend* frontend_ = nullptr;
    platform::Machine* machine_ = nullptr;
    KeyScript script_;
    Recorder recorder_;
    TraceFile trace_;
    std::uint64_t retraces_ = 0;
    RunEnd end_ = RunEnd::kProgram;
    bool recordingFailed_ = false;  // and was said so
    IndexedImage image_;
    std::vector<std::int16_t> rendered_;  // RenderSound's span
    std::FILE* echo_ = stdout;
};

}  // namespace hosts
