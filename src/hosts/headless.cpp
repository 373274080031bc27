// The headless host: a virtual clock, scripted keys, and recording of screens, sound and events.
#include "hosts/headless.h"

#include <algorithm>
#include <cstdio>

#include "hosts/signals.h"
#include "platform/process.h"

namespace hosts {

namespace {

std::uint64_t SampleAt(std::uint64_t us) {
    return us * platform::kAudioRateHz / 1'000'000ULL;
}

}  // namespace

HeadlessHost::HeadlessHost(const Options& options)
    : options_(options),
      maxTicks_(DefaultsFor(options, true).maxRetraces),
      script_(DefaultsFor(options, true).keys, DefaultsFor(options, true).autoKeys),
      recorder_(options) {}

bool HeadlessHost::Start(std::string& error) {
    if (!recorder_.Start(error)) return false;
    return !options_.trace || trace_.Open(*options_.trace, error);
}

bool HeadlessHost::Finish(int /*status*/, std::string& error) {
    CloseAudio();
    // The screen as the process left it, as the next retrace would have shown it: a run that
    // stops before its first retrace still leaves a picture of how it ended.
    if (machine_ != nullptr && options_.record) {
        ++ticks_;
        Show();
    }
    const bool recorded = recorder_.Finish(error);
    const bool traced = trace_.Close();
    if (recorded && !traced) error = "the trace could not be written completely";
    return recorded && traced;
}

void HeadlessHost::TimePassed(std::uint64_t fromUs, std::uint64_t toUs) {
    if (Terminated()) throw platform::ProcessEnd{kTerminatedStatus};
    const std::uint64_t frames = SampleAt(toUs) - SampleAt(fromUs);
    if (frames == 0 || (audio_ == nullptr && !recorder_.RecordsSound())) return;
    samples_.assign(frames * 2, 0);
    if (audio_ != nullptr) audio_->Render(samples_.data(), frames);
    if (options_.mute) std::fill(samples_.begin(), samples_.end(), 0);
    recorder_.Sound(samples_.data(), frames);
}

void HeadlessHost::Retrace(std::uint64_t /*number*/) {
    Tick();
}

std::uint64_t HeadlessHost::UnpacedFrame(std::uint64_t nowUs) {
    // An unpaced frame takes no virtual time; it counts as a retrace for keys, limits and
    // recording.
    Tick();
    return nowUs;
}

void HeadlessHost::Tick() {
    ++ticks_;
    if (Terminated()) throw platform::ProcessEnd{kTerminatedStatus};
    if (maxTicks_ != 0 && ticks_ > maxTicks_) {
        std::fprintf(stderr, "zuv-intro: stopped after %llu retraces (--max-retraces)\n",
                     static_cast<unsigned long long>(maxTicks_));
        throw platform::ProcessEnd{kRetraceLimitStatus};
    }
    if (recorder_.Failed()) {
        // The rest of the run could not be recorded; Finish says why.
        throw platform::ProcessEnd{1};
    }
    while (TakeInterrupt()) machine_->keyboard.PressCtrlBreak();
    script_.Tick(machine_->keyboard, ticks_);
    Show();
}

void HeadlessHost::Show() {
    if (!recorder_.WantsScreen(ticks_)) return;
    CaptureScreen(machine_->vga, ticks_, image_);
    recorder_.Screen(image_, ticks_);
}

void HeadlessHost::ConsoleBytes(std::string_view bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

void HeadlessHost::OpenAudio(platform::AudioSource* source) {
    audio_ = source;
}

void HeadlessHost::CloseAudio() {
    audio_ = nullptr;
}

void HeadlessHost::Trace(const platform::TraceEvent& event) {
    script_.Trace(event);
    trace_.Write(event);
}

}  // namespace hosts
