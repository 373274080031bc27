// One run of the intro under a host: the key script, the recorder, the trace, the retrace limit,
// signals, console echo and the finish, shared by every frontend.
#include "session/session.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <utility>

#include "intro/run_intro.h"
#include "music_driver/music_driver.h"
#include "platform/process.h"
#include "system/printable.h"
#include "system/signals.h"

namespace hosts {

namespace {

std::uint64_t LocalTimeOfDayUs() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() %
        1'000'000;
    return (static_cast<std::uint64_t>(local.tm_hour) * 3600 + local.tm_min * 60 + local.tm_sec) *
               1'000'000ULL +
           static_cast<std::uint64_t>(micros);
}

RecordingPlan RecordingPlanOf(const Options& options) {
    return RecordingPlan{options.record, options.sound, options.screenshots, options.clipFrom,
                         options.clipTo};
}

void Say(const std::string& message) {
    std::fprintf(stderr, "zuv-intro: %s\n", message.c_str());
}

const char* WhyNoSeeking(const Options& options) {
    if (options.unpaced) return "the run is unpaced (its frames follow the real clock)";
    if (options.trace) return "the trace is being written";
    if (options.record || options.sound) return "a recording is being made";
    return nullptr;
}

}  // namespace

Session::Session(const Options& options, std::string dataFolder, bool interactive)
    : options_(options),
      dataFolder_(std::move(dataFolder)),
      interactive_(interactive),
      defaults_(DefaultsFor(options, !interactive)),
      script_(defaults_.keys, defaults_.autoKeys),
      recorder_(RecordingPlanOf(options)),
      seek_(WhyNoSeeking(options)) {}

Session::~Session() = default;

int Session::Run(Frontend& frontend) {
    std::string error;
    if (options_.startAt && !interactive_) {
        Say("--start-at is for watching (a window); a headless run always starts at the start");
        return kUsageStatus;
    }
    if (options_.startAt && seek_.Refusal() != nullptr) {
        Say("--start-at cannot be used with --record, --sound, --trace or --unpaced (a run that "
            "is written or unpaced does not seek)");
        return kUsageStatus;
    }
    // The saved run's target is looked at first: a folder given for it stops the run before
    // the recording makes anything.
    if ((options_.saveKeys && !savedRun_.Open(*options_.saveKeys, error)) ||
        !recorder_.Start(error) || (options_.trace && !trace_.Open(*options_.trace, error))) {
        Say(error);
        return 1;
    }
    frontend_ = &frontend;
    timeOfDayUs_ = LocalTimeOfDayUs();
    // The seed the machine would draw from the time of day as the intro starts (at machine time
    // 0), fixed here so that the run can be saved and replayed.
    seed_ = options_.seed.value_or(static_cast<std::uint32_t>(timeOfDayUs_ / 10000U));
    std::optional<EmergencyFinish> saveOnKill;
    if (options_.saveKeys) {
        saveOnKill.emplace([this] {
            std::string ignored;
            SaveKeys(ignored, true);
        });
    }
    int status = 0;
    std::optional<std::uint64_t> replayTo = options_.startAt;
    // A seek back starts the run again on a new machine, which replays it to the seek's target.
    for (bool first = true; !RunMachine(first, replayTo, status); first = false) {
        replayTo = seek_.Target();
    }
    frontend_ = nullptr;
    return status;
}

bool Session::RunMachine(bool first, std::optional<std::uint64_t> replayTo, int& status) {
    platform::MachineOptions machineOptions;
    machineOptions.dataFolder = dataFolder_;
    machineOptions.heapBytes = options_.heapBytes;
    machineOptions.seed = seed_;
    machineOptions.paced = !options_.unpaced;
    machineOptions.timeOfDayUs = timeOfDayUs_;
    platform::Machine machine(*this, machineOptions);
    bool restart = false;
    {
        music_driver::MusicDriver driver(*this, options_.stereoSeparation.value_or(
                                                    music_driver::kDefaultStereoSeparationPercent));
        machine.gates = &driver;
        machine.ShowDosPrompt("zuv-intro");
        machine_ = &machine;
        retraces_ = 0;
        script_ = KeyScript(defaults_.keys, defaults_.autoKeys);
        moments_ = moments::MomentReader(!options_.unpaced);
        try {
            if (first) {
                RecordScreen(0);  // the screen the run starts on
                frontend_->Started(*this, machine);
            }
            if (replayTo) seek_.Replay(*replayTo);
            intro::RunIntro();
        } catch (const platform::ProcessEnd& end) {
            status = end.status;
            // The intro ended on the way to a seek's target: the run stands at its end.
            if (seek_.Replaying() && end_ == RunEnd::kProgram) {
                Say("the run ends at retrace " + std::to_string(retraces_) + " (" +
                    WhenText(retraces_) + "), before the seek's retrace " +
                    std::to_string(seek_.Target()) + " (" + WhenText(seek_.Target()) +
                    "): it stands at its end");
            }
            seek_.Ended(end_ == RunEnd::kProgram);
        } catch (const Restart&) {
            restart = true;
        }
        restarting_ = restart;
        driver.Shutdown();
        restarting_ = false;
        machine.gates = nullptr;
    }
    if (restart) {
        machine_ = nullptr;
        return false;
    }
    status = Finish(status);
    frontend_->Ended(machine, end_);
    machine_ = nullptr;
    return true;
}

int Session::Finish(int status) {
    frontend_->CloseSpeaker();
    // The intro has ended by itself: it is back at the DOS prompt.
    if (end_ == RunEnd::kProgram) machine_->ReturnToDos();
    // The screen as the process left it, as the next retrace would have shown it: a run that
    // stops before its first retrace still leaves a picture of how it ended. A recording of an
    // intro that ended by itself holds that last screen a while, as a viewer of a video expects,
    // in silence; screenshots may ask for those retraces too.
    const std::uint64_t last = retraces_ + (end_ == RunEnd::kProgram ? kHeldRetraces : 1);
    for (std::uint64_t n = retraces_ + 1; n <= last; ++n) RecordScreen(n);
    if (options_.record) {
        const std::uint64_t sound = platform::AudioFrameAt(platform::RetraceTimeUs(last));
        if (recorder_.SoundFrames() < sound) {
            recorder_.Silence(static_cast<std::size_t>(sound - recorder_.SoundFrames()));
        }
    }
    std::string error;
    const bool recorded = recorder_.Finish(error);
    if (!recorded && !error.empty()) Say(error);  // a failure said as it happened is not said again
    const bool traced = trace_.Close();
    if (!traced) Say(trace_.Failure());
    bool shotsTaken = true;
    for (const Screenshot& shot : recorder_.MissedScreenshots()) {
        // A moment the run came to unseen: --start-at's start, or a seek, replayed it.
        const std::string name = Printable(shot.path);
        if (shot.retrace <= last && options_.startAt && shot.retrace < *options_.startAt) {
            Say("no screenshot " + name + ": retrace " + std::to_string(shot.retrace) +
                " lies before --start-at's retrace " + std::to_string(*options_.startAt) +
                ", which the run started at (the moments before it are replayed unseen)");
        } else if (shot.retrace <= last) {
            Say("no screenshot " + name + ": retrace " + std::to_string(shot.retrace) +
                " was passed unseen by a seek");
        } else {
            Say("no screenshot " + name + ": the run ended at retrace " + std::to_string(last) +
                ", before retrace " + std::to_string(shot.retrace));
        }
        shotsTaken = false;
    }
    // A clip wholly after the run's end records nothing: a failure, as a screenshot never taken.
    bool clipped = true;
    if ((options_.record || options_.sound) && options_.clipFrom && *options_.clipFrom > last) {
        Say("nothing recorded: the run ended at retrace " + std::to_string(last) + " (" +
            WhenText(last) + "), before --from's retrace " + std::to_string(*options_.clipFrom) +
            " (" + WhenText(*options_.clipFrom) + ")");
        clipped = false;
    }
    bool saved = true;
    if (options_.saveKeys && !SaveKeys(error)) {
        Say(error);
        saved = false;
    }
    if (status == 0 &&
        (!recorded || recordingFailed_ || !traced || !shotsTaken || !clipped || !saved)) {
        status = 1;
    }
    return status;
}

std::vector<PressedKey> Session::PressedKeys() const {
    const std::lock_guard lock(pressedMutex_);
    return pressed_;
}

SavedRun Session::SavedLocked() const {
    SavedRun run;
    run.seed = seed_;
    run.latencyFrames = latency_;
    for (const PressedKey& key : pressed_) run.keys.push_back({key.retrace, key.key});
    return run;
}

SavedRun Session::Saved() const {
    const std::lock_guard lock(pressedMutex_);
    return SavedLocked();
}

bool Session::SaveKeys(std::string& error, bool urgent) {
    // From the emergency finisher too, while the machine's thread may be anywhere: the keys are
    // taken only if they can be at once.
    SavedRun run;
    {
        const std::unique_lock lock(pressedMutex_, std::try_to_lock);
        if (!lock.owns_lock()) {
            error = "the keys could not be saved in " + Printable(*options_.saveKeys);
            return false;
        }
        run = SavedLocked();
    }
    return savedRun_.Write(FormatSavedRun(run), error, urgent);
}

void Session::End(RunEnd end, int status) {
    end_ = end;
    throw platform::ProcessEnd{status};
}

void Session::CheckSignals() {
    // A SIGINT is Ctrl-Break, pressed at the next retrace (Retrace takes it).
    if (Terminated()) End(RunEnd::kTerminated, TerminatedStatus());
}

void Session::CheckRetraceLimit(std::uint64_t number) {
    if (defaults_.maxRetraces == 0 || number <= defaults_.maxRetraces) return;
    Say("stopped after " + std::to_string(defaults_.maxRetraces) + " retraces (--max-retraces)");
    End(RunEnd::kRetraceLimit, kRetraceLimitStatus);
}

void Session::CheckRecording() {
    // The recorder takes nothing more of what failed; the run says so at once.
    const std::optional<std::string> failure = recorder_.TakeFailure();
    if (!failure) return;
    recordingFailed_ = true;
    if (!interactive_) {
        Say(*failure);
        End(RunEnd::kFailed, 1);
    }
    Say(*failure + "; going on without recording");
}

void Session::RecordScreen(std::uint64_t number) {
    if (!recorder_.WantsScreen(number)) return;
    CaptureScreen(machine_->vga, number, image_);
    recorder_.Screen(image_, number);
}

void Session::CheckSeek() {
    if (seek_.Take(retraces_) != Seeking::Step::kBack) return;
    // Back: a new machine replays the keys typed up to the target; the script's own keys come
    // again by themselves.
    {
        const std::lock_guard lock(pressedMutex_);
        seek_.KeepViewerKeys(pressed_);
        pressed_.clear();
    }
    throw Restart{};
}

void Session::Press(std::uint64_t retrace, const platform::NamedKey& key, bool live) {
    if (key.ctrlBreak) {
        machine_->keyboard.PressCtrlBreak();
    } else {
        machine_->keyboard.Press(key.key);
    }
    const std::lock_guard lock(pressedMutex_);
    pressed_.push_back({retrace, key, live});
}

void Session::TimePassed(std::uint64_t fromUs, std::uint64_t toUs) {
    CheckSignals();
    if (viewerGone_ && !seek_.Replaying()) End(RunEnd::kClosed, kClosedStatus);
    // The span's sound is made now, on the machine's thread, while a seek replays the run too: the
    // levels the intro reads move with it exactly as in a straight run.
    const std::span<const std::int16_t> sound = RenderSound(fromUs, toUs);
    if (seek_.Replaying()) return;
    if (!frontend_->Pass(fromUs, toUs, sound)) End(RunEnd::kClosed, kClosedStatus);
    CheckSeek();
}

void Session::Retrace(std::uint64_t number) {
    CheckSignals();
    CheckRetraceLimit(number);
    CheckRecording();
    PressKeys(number);
    for (const moments::Moment& moment : moments_.Retrace(number)) frontend_->Reached(moment);
    if (seek_.Replaying() && !Land(number)) return;
    if (!frontend_->ShowScreen(machine_->vga, number)) viewerGone_ = true;
    RecordScreen(number);
    CheckSeek();
}

void Session::PressKeys(std::uint64_t number) {
    // The keys of this retrace, in one fixed order a replay repeats: what the viewer typed (after
    // a SIGINT's Ctrl-Break), then the script's keys.
    due_.clear();
    const bool replaying = seek_.Replaying();
    while (TakeInterrupt()) {
        due_.push_back(platform::NamedKey{{}, true});
        // A Ctrl+C in the terminal while a seek replays the run ends the seek here: its
        // Ctrl-Break is pressed at this retrace, which is shown, as at any other.
        if (replaying) seek_.StopAt(number);
    }
    if (replaying) {
        seek_.ReplayedKeys(number, due_);
    } else if (!frontend_->DeliverInput(due_)) {
        End(RunEnd::kClosed, kClosedStatus);
    }
    const std::size_t live = due_.size();
    retraces_ = number;
    script_.Due(number, due_);
    for (std::size_t i = 0; i < due_.size(); ++i) Press(number, due_[i], i < live);
}

bool Session::Land(std::uint64_t number) {
    if (number < seek_.Target()) {
        if (!frontend_->Replaying(number)) End(RunEnd::kClosed, kClosedStatus);
        // A seek asked meanwhile takes this one's place.
        CheckSeek();
        return false;
    }
    // One asked as this one arrives goes on from here, without landing.
    if (seek_.Asked()) {
        CheckSeek();
        if (seek_.Replaying() && number < seek_.Target()) return false;
    }
    frontend_->Landed(*machine_, seek_.Land(number, latency_));
    return true;
}

std::uint64_t Session::UnpacedFrame(std::uint64_t nowUs) {
    return frontend_->UnpacedFrameEnd(nowUs);
}

void Session::WaitingForKey() {
    CheckSignals();
}

void Session::ConsoleBytes(std::string_view bytes) {
    if (echo_ == nullptr || seek_.Replaying()) return;
    std::fwrite(bytes.data(), 1, bytes.size(), echo_);
    std::fflush(echo_);
}

void Session::OpenAudio(platform::AudioSource* source) {
    if (source == nullptr) return;
    source_ = source;
    if (!soundOpened_) {
        // The latency is chosen once, at the first sound: the frontend's (its device's buffer and
        // a lead), or the saved run's that is replayed. The recording's sound starts where it
        // is heard.
        soundOpened_ = true;
        const std::uint64_t device = frontend_->OpenSpeaker();
        latency_ = std::min<std::uint64_t>(options_.latencyFrames.value_or(device),
                                           music_driver::kMaxLatencyFrames);
        if (latency_ > 0) Silence(static_cast<std::size_t>(latency_));
    }
    source->SetOutputLatency(static_cast<std::size_t>(latency_));
}

void Session::CloseAudio() {
    source_ = nullptr;
    // A seek back ends one music driver for the next: the frontend's speaker stays open.
    if (!restarting_) frontend_->CloseSpeaker();
}

void Session::Trace(const platform::TraceEvent& event) {
    const std::span<const moments::Moment> made = moments_.Read(event);
    script_.Follow(event, made);
    trace_.Write(event);
    if (frontend_ == nullptr) return;
    for (const moments::Moment& moment : made) frontend_->Reached(moment);
}

void Session::Sound(std::int16_t* stereo, std::size_t frames) {
    if (options_.mute) std::fill(stereo, stereo + frames * 2, std::int16_t{0});
    recorder_.Sound(stereo, frames);
}

void Session::Silence(std::size_t frames) {
    recorder_.Silence(frames);
}

std::span<const std::int16_t> Session::RenderSound(std::uint64_t fromUs, std::uint64_t toUs) {
    const std::uint64_t frames = platform::AudioFrameAt(toUs) - platform::AudioFrameAt(fromUs);
    if (frames == 0) return {};
    // The music driver renders even when nothing is recorded: the levels move with its sound.
    rendered_.assign(frames * 2, 0);
    if (source_ != nullptr) source_->Render(rendered_.data(), frames);
    Sound(rendered_.data(), frames);
    // After a seek the speaker starts with the run's last sound.
    seek_.Heard(rendered_, latency_);
    return rendered_;
}

}  // namespace hosts
