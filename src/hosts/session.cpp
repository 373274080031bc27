// One run of the intro under a host: the key script, the recorder, the trace, the retrace limit,
// signals, console echo and the finish, shared by every frontend.
#include "hosts/session.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <utility>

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
    if (!recorder_.Start(error) || (options_.trace && !trace_.Open(*options_.trace, error))) {
        Say(error);
        return 1;
    }
    frontend_ = &frontend;
    platform::MachineOptions machineOptions;
    machineOptions.dataFolder = dataFolder_;
    machineOptions.heapBytes = options_.heapBytes;
    machineOptions.seed = options_.seed;
    machineOptions.paced = !options_.unpaced;
    machineOptions.timeOfDayUs = LocalTimeOfDayUs();
    platform::Machine machine(*this, machineOptions);
    int status = 0;
    {
        player::Player player(
            *this, options_.stereoSeparation.value_or(player::kDefaultStereoSeparationPercent));
        machine.gates = &player;
        machine.ShowDosPrompt("zuv-intro");
        machine_ = &machine;
        try {
            RecordScreen(0);  // the screen the run starts on
            frontend.Started(*this, machine);
            intro::RunIntro();
        } catch (const platform::ProcessEnd& end) {
            status = end.status;
        }
        player.Shutdown();
        machine.gates = nullptr;
    }
    status = Finish(status);
    frontend.Ended(machine, end_);
    machine_ = nullptr;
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
    if (!traced) Say("the trace could not be written completely");
    bool shotsTaken = true;
    for (const Screenshot& shot : recorder_.MissedScreenshots()) {
        Say("no screenshot " + shot.path + ": the run ended at retrace " + std::to_string(last) +
            ", before retrace " + std::to_string(shot.retrace));
        shotsTaken = false;
    }
    if (status == 0 && (!recorded || recordingFailed_ || !traced || !shotsTaken)) status = 1;
    return status;
}

void Session::End(RunEnd end, int status) {
    end_ = end;
    throw platform::ProcessEnd{status};
}

void Session::CheckSignals() {
    if (Terminated()) End(RunEnd::kTerminated, TerminatedStatus());
    while (TakeInterrupt()) machine_->keyboard.PressCtrlBreak();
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

void Session::TimePassed(std::uint64_t fromUs, std::uint64_t toUs) {
    CheckSignals();
    if (!frontend_->Pass(fromUs, toUs)) End(RunEnd::kClosed, kClosedStatus);
}

void Session::Retrace(std::uint64_t number) {
    CheckSignals();
    if (defaults_.maxRetraces != 0 && number > defaults_.maxRetraces) {
        Say("stopped after " + std::to_string(defaults_.maxRetraces) +
            " retraces (--max-retraces)");
        End(RunEnd::kRetraceLimit, kRetraceLimitStatus);
    }
    CheckRecording();
    if (!frontend_->DeliverInput(machine_->keyboard)) End(RunEnd::kClosed, kClosedStatus);
    retraces_ = number;
    script_.Tick(machine_->keyboard, number);
    frontend_->ShowScreen(machine_->vga, number);
    RecordScreen(number);
}

std::uint64_t Session::UnpacedFrame(std::uint64_t nowUs) {
    return frontend_->UnpacedFrameEnd(nowUs);
}

void Session::WaitingForKey() {
    CheckSignals();
    if (!frontend_->DeliverInput(machine_->keyboard)) End(RunEnd::kClosed, kClosedStatus);
}

void Session::ConsoleBytes(std::string_view bytes) {
    if (echo_ == nullptr) return;
    std::fwrite(bytes.data(), 1, bytes.size(), echo_);
    std::fflush(echo_);
}

void Session::OpenAudio(platform::AudioSource* source) {
    if (source != nullptr) frontend_->OpenSound(*source);
}

void Session::CloseAudio() {
    frontend_->CloseSound();
}

void Session::Trace(const platform::TraceEvent& event) {
    script_.Trace(event);
    trace_.Write(event);
}

void Session::Sound(std::int16_t* stereo, std::size_t frames) {
    if (options_.mute) std::fill(stereo, stereo + frames * 2, std::int16_t{0});
    recorder_.Sound(stereo, frames);
}

void Session::Silence(std::size_t frames) {
    recorder_.Silence(frames);
}

std::span<const std::int16_t> Session::RenderSound(platform::AudioSource* source,
                                                   std::uint64_t fromUs, std::uint64_t toUs) {
    const std::uint64_t frames = platform::AudioFrameAt(toUs) - platform::AudioFrameAt(fromUs);
    if (frames == 0) return {};
    // The player renders even when nothing is recorded: the levels move with its sound.
    rendered_.assign(frames * 2, 0);
    if (source != nullptr) source->Render(rendered_.data(), frames);
    Sound(rendered_.data(), frames);
    return rendered_;
}

}  // namespace hosts
