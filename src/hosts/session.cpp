// One run of the intro under a host: the key script, the recorder, the trace, the retrace limit,
// signals, console echo and the finish, shared by every frontend.
#include "hosts/session.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <utility>

#include "hosts/printable.h"
#include "hosts/signals.h"
#include "intro/run_intro.h"
#include "platform/process.h"
#include "player/player.h"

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

void Say(const std::string& message) {
    std::fprintf(stderr, "zuv-intro: %s\n", message.c_str());
}

}  // namespace

Session::Session(const Options& options, std::string dataFolder, bool interactive)
    : options_(options),
      dataFolder_(std::move(dataFolder)),
      interactive_(interactive),
      defaults_(DefaultsFor(options, !interactive)),
      script_(defaults_.keys, defaults_.autoKeys),
      recorder_(options) {}

Session::~Session() = default;

int Session::Run(Frontend& frontend) {
    std::string error;
    if (options_.startAt && !interactive_) {
        Say("--start-at is for watching (a window); a headless run always starts at the start");
        return kUsageStatus;
    }
    if (options_.startAt && WhyNoSeeking() != nullptr) {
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
    const std::uint64_t timeOfDayUs = LocalTimeOfDayUs();
    // The seed the machine would draw from the time of day as the intro starts (at machine time
    // 0), fixed here so that the run can be saved and replayed.
    seed_ = options_.seed.value_or(static_cast<std::uint32_t>(timeOfDayUs / 10000U));
    std::optional<EmergencyFinish> saveOnKill;
    if (options_.saveKeys) {
        saveOnKill.emplace([this] {
            std::string ignored;
            SaveKeys(ignored, true);
        });
    }
    int status = 0;
    std::optional<std::uint64_t> seekTo = options_.startAt;
    for (bool first = true;; first = false) {
        platform::MachineOptions machineOptions;
        machineOptions.dataFolder = dataFolder_;
        machineOptions.heapBytes = options_.heapBytes;
        machineOptions.seed = seed_;
        machineOptions.paced = !options_.unpaced;
        machineOptions.timeOfDayUs = timeOfDayUs;
        platform::Machine machine(*this, machineOptions);
        bool restart = false;
        {
            player::Player player(
                *this, options_.stereoSeparation.value_or(player::kDefaultStereoSeparationPercent));
            machine.gates = &player;
            machine.ShowDosPrompt("zuv-intro");
            machine_ = &machine;
            retraces_ = 0;
            script_ = KeyScript(defaults_.keys, defaults_.autoKeys);
            try {
                if (first) {
                    RecordScreen(0);  // the screen the run starts on
                    frontend.Started(*this, machine);
                }
                if (seekTo) {
                    seeking_ = true;
                    seekTarget_ = std::max<std::uint64_t>(*seekTo, 1);
                }
                intro::RunIntro();
            } catch (const platform::ProcessEnd& end) {
                status = end.status;
                // The intro ended on the way to a seek's target: the run stands at its end.
                if (seeking_ && end_ == RunEnd::kProgram) {
                    soughtPastEnd_ = seekTarget_;
                    Say("the run ends at retrace " + std::to_string(retraces_) + " (" +
                        WhenText(retraces_) + "), before the seek's retrace " +
                        std::to_string(seekTarget_) + " (" + WhenText(seekTarget_) +
                        "): it stands at its end");
                }
            } catch (const Restart&) {
                restart = true;
            }
            restarting_ = restart;
            player.Shutdown();
            restarting_ = false;
            machine.gates = nullptr;
        }
        if (restart) {
            seekTo = seekTarget_;
            machine_ = nullptr;
            continue;
        }
        seeking_ = false;
        status = Finish(status);
        frontend.Ended(machine, end_);
        machine_ = nullptr;
        break;
    }
    frontend_ = nullptr;
    return status;
}

int Session::Finish(int status) {
    frontend_->CloseSound();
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

const char* Session::WhyNoSeeking() const {
    if (options_.unpaced) return "the run is unpaced (its frames follow the real clock)";
    if (options_.trace) return "the trace is being written";
    if (options_.record || options_.sound) return "a recording is being made";
    return nullptr;
}

bool Session::Seek(std::uint64_t retrace) {
    if (const char* why = WhyNoSeeking()) {
        if (!seekRefusalSaid_) Say(std::string("no seeking: ") + why);
        seekRefusalSaid_ = true;
        return false;
    }
    if (retrace > kLastMoment) {
        Say(PastLastMoment("a seek to", std::to_string(retrace)));
        return false;
    }
    seekRequest_ = std::max<std::uint64_t>(retrace, 1);
    return true;
}

void Session::CheckSeek() {
    if (!seekRequest_) return;
    const std::uint64_t target = *seekRequest_;
    seekRequest_.reset();
    seekTarget_ = target;
    if (target > retraces_) {
        // Forward: on from here, unpaced and unseen, to the target. A seek back that this one
        // takes the place of still presses the viewer's keys it replays, up to the new target.
        while (replayLive_.size() > replayNext_ && replayLive_.back().retrace > target) {
            replayLive_.pop_back();
        }
        seeking_ = true;
        return;
    }
    replayLive_.clear();
    replayNext_ = 0;
    // Back: a new machine replays the keys typed up to the target; the script's own keys come
    // again by themselves.
    {
        const std::lock_guard lock(pressedMutex_);
        for (const PressedKey& key : pressed_) {
            if (key.live && key.retrace <= target) replayLive_.push_back({key.retrace, key.key});
        }
        pressed_.clear();
    }
    tail_.clear();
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
    if (seeking_) {
        // The replay's sound is rendered (the levels follow it), not played.
        RenderSound(fromUs, toUs);
        return;
    }
    if (!frontend_->Pass(fromUs, toUs)) End(RunEnd::kClosed, kClosedStatus);
    CheckSeek();
}

void Session::Retrace(std::uint64_t number) {
    CheckSignals();
    if (defaults_.maxRetraces != 0 && number > defaults_.maxRetraces) {
        Say("stopped after " + std::to_string(defaults_.maxRetraces) +
            " retraces (--max-retraces)");
        End(RunEnd::kRetraceLimit, kRetraceLimitStatus);
    }
    CheckRecording();
    // The keys of this retrace, in one fixed order a replay repeats: what the viewer typed (after
    // a SIGINT's Ctrl-Break), then the script's keys.
    due_.clear();
    if (seeking_) {
        // A Ctrl+C in the terminal while a seek replays the run ends the seek here: its
        // Ctrl-Break is pressed at this retrace, which is shown, as at any other.
        while (TakeInterrupt()) {
            due_.push_back(platform::NamedKey{{}, true});
            seekTarget_ = number;
            seekRequest_.reset();
        }
        while (replayNext_ < replayLive_.size() && replayLive_[replayNext_].retrace <= number) {
            due_.push_back(replayLive_[replayNext_++].key);
        }
    } else {
        while (TakeInterrupt()) due_.push_back(platform::NamedKey{{}, true});
        if (!frontend_->DeliverInput(due_)) End(RunEnd::kClosed, kClosedStatus);
    }
    const std::size_t live = due_.size();
    retraces_ = number;
    script_.Due(number, due_);
    for (std::size_t i = 0; i < due_.size(); ++i) Press(number, due_[i], i < live);
    if (seeking_) {
        if (number < seekTarget_) {
            if (!frontend_->Replaying(number)) End(RunEnd::kClosed, kClosedStatus);
            // A seek asked meanwhile takes this one's place.
            CheckSeek();
            return;
        }
        // One asked as this one arrives goes on from here, without landing.
        if (seekRequest_) {
            CheckSeek();
            if (seeking_ && number < seekTarget_) return;
        }
        seeking_ = false;
        const std::size_t keep = std::min(tail_.size(), static_cast<std::size_t>(latency_) * 2);
        frontend_->Resumed(*this, *machine_, number,
                           std::span<const std::int16_t>(tail_).last(keep));
    }
    frontend_->ShowScreen(machine_->vga, number);
    RecordScreen(number);
    CheckSeek();
}

std::uint64_t Session::UnpacedFrame(std::uint64_t nowUs) {
    return frontend_->UnpacedFrameEnd(nowUs);
}

void Session::WaitingForKey() {
    CheckSignals();
}

void Session::ConsoleBytes(std::string_view bytes) {
    if (echo_ == nullptr || seeking_) return;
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
        const std::uint64_t device = frontend_->OpenSound();
        latency_ = std::min<std::uint64_t>(options_.latencyFrames.value_or(device),
                                           player::kMaxLatencyFrames);
        if (latency_ > 0) Silence(static_cast<std::size_t>(latency_));
    }
    source->SetOutputLatency(static_cast<std::size_t>(latency_));
}

void Session::CloseAudio() {
    source_ = nullptr;
    // A seek back ends one player for the next: the frontend's output stays open.
    if (!restarting_) frontend_->CloseSound();
}

void Session::Trace(const platform::TraceEvent& event) {
    script_.Trace(event);
    trace_.Write(event);
    if (frontend_ != nullptr) frontend_->Traced(event);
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
    // The player renders even when nothing is recorded: the levels move with its sound.
    rendered_.assign(frames * 2, 0);
    if (source_ != nullptr) source_->Render(rendered_.data(), frames);
    Sound(rendered_.data(), frames);
    // The last latency's worth is kept: after a seek the speaker starts with it.
    const std::size_t keep = static_cast<std::size_t>(latency_) * 2;
    if (keep > 0) {
        tail_.insert(tail_.end(), rendered_.begin(), rendered_.end());
        if (tail_.size() > keep * 4) {
            tail_.erase(tail_.begin(), tail_.end() - static_cast<std::ptrdiff_t>(keep));
        }
    }
    return rendered_;
}

}  // namespace hosts
