// The headless host: a virtual clock, scripted keys, and recording of screens, sound and events.
#include "hosts/headless.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "hosts/png.h"
#include "platform/process.h"

namespace hosts {

namespace {

// --keys auto: Enter once caption 33's wipe is complete (33 captions, 100 frames apart, each wiped
// in over 40 frames), and Enter once scene two has flown its 2605-frame path once.
constexpr std::uint64_t kAutoSceneOneFrames = 32 * 100 + 40;
constexpr std::uint64_t kAutoSceneTwoFrames = 2605;
constexpr platform::Key kEnter{13, 0x1C};

std::uint64_t SampleAt(std::uint64_t us) {
    return us * platform::kAudioRateHz / 1'000'000ULL;
}

}  // namespace

HeadlessHost::HeadlessHost(const Options& options) : options_(options) {
    maxTicks_ = options.maxRetraces.value_or(kDefaultHeadlessMaxRetraces);
}

HeadlessHost::~HeadlessHost() {
    if (trace_ != nullptr) std::fclose(trace_);
}

bool HeadlessHost::Start(std::string& error) {
    if (options_.record) {
        if (IsVideoPath(*options_.record)) {
            error =
                "video recording is not available in this build; record a folder (DIR/) instead";
            return false;
        }
        recordFolder_ = *options_.record;
        std::error_code code;
        std::filesystem::create_directories(recordFolder_, code);
        if (code) {
            error = "cannot make " + recordFolder_ + ": " + code.message();
            return false;
        }
        if (!wav_.Open((std::filesystem::path(recordFolder_) / "audio.wav").string(),
                       platform::kAudioRateHz, error)) {
            return false;
        }
    }
    if (options_.trace) {
        trace_ = std::fopen(options_.trace->c_str(), "w");
        if (trace_ == nullptr) {
            error = "cannot write " + *options_.trace + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

bool HeadlessHost::Finish(int /*status*/, std::string& error) {
    CloseAudio();
    // The screen as the process left it, as the next retrace would have shown it: a run that
    // stops before its first retrace still leaves a picture of how it ended.
    if (machine_ != nullptr && !recordFolder_.empty()) {
        ++ticks_;
        Show();
    }
    bool ok = wav_.Close();
    if (trace_ != nullptr) {
        ok = std::fclose(trace_) == 0 && ok;
        trace_ = nullptr;
    }
    if (!writeError_.empty()) {
        error = writeError_;
        return false;
    }
    if (!ok) error = "the recording could not be written completely";
    return ok;
}

void HeadlessHost::TimePassed(std::uint64_t fromUs, std::uint64_t toUs) {
    const std::uint64_t frames = SampleAt(toUs) - SampleAt(fromUs);
    if (frames == 0 || (audio_ == nullptr && !wav_.IsOpen())) return;
    samples_.assign(frames * 2, 0);
    if (audio_ != nullptr) audio_->Render(samples_.data(), frames);
    if (options_.mute) std::fill(samples_.begin(), samples_.end(), 0);
    wav_.Append(samples_.data(), frames);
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
    if (maxTicks_ != 0 && ticks_ > maxTicks_) {
        std::fprintf(stderr, "zuv-intro: stopped after %llu retraces (--max-retraces)\n",
                     static_cast<unsigned long long>(maxTicks_));
        throw platform::ProcessEnd{124};
    }
    PressScripted();
    if (options_.autoKeys && autoPhase_ > 0 && autoPhase_ < 3) {
        ++autoTicks_;
        const std::uint64_t due = autoPhase_ == 1 ? kAutoSceneOneFrames : kAutoSceneTwoFrames;
        if (autoTicks_ == due) {
            machine_->keyboard.Press(kEnter);
            autoPhase_ = autoPhase_ == 1 ? 10 : 3;  // 10: wait for scene one's key to be read
        }
    }
    Show();
}

void HeadlessHost::PressScripted() {
    while (nextKey_ < options_.keys.size() && options_.keys[nextKey_].retrace <= ticks_) {
        const NamedKey& key = options_.keys[nextKey_].key;
        if (key.ctrlBreak) {
            machine_->keyboard.PressCtrlBreak();
        } else {
            machine_->keyboard.Press(key.key);
        }
        ++nextKey_;
    }
}

void HeadlessHost::AutoKeys(const platform::TraceEvent& event) {
    if (autoPhase_ == 0 && event.kind == "mode" && event.fields == "\"mode\":19") {
        autoPhase_ = 1;
        autoTicks_ = 0;
    } else if (autoPhase_ == 10 && event.kind == "key_read") {
        autoPhase_ = 2;
        autoTicks_ = 0;
    }
}

void HeadlessHost::Show() {
    const bool recording = !recordFolder_.empty();
    bool shot = false;
    for (const Screenshot& s : options_.screenshots) shot = shot || s.retrace == ticks_;
    if (!recording && !shot) return;
    CaptureScreen(machine_->vga, ticks_, image_);
    std::string error;
    if (recording) {
        char name[32];
        std::snprintf(name, sizeof name, "%06llu.png", static_cast<unsigned long long>(ticks_));
        if (!WriteIndexedPng((std::filesystem::path(recordFolder_) / name).string(), image_,
                             error) &&
            writeError_.empty()) {
            writeError_ = error;
        }
    }
    for (const Screenshot& s : options_.screenshots) {
        if (s.retrace == ticks_ && !WriteIndexedPng(s.path, image_, error) && writeError_.empty()) {
            writeError_ = error;
        }
    }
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
    if (options_.autoKeys) AutoKeys(event);
    if (trace_ == nullptr) return;
    std::fprintf(trace_, "{\"retrace\":%llu,\"event\":\"%.*s\"%s%.*s}\n",
                 static_cast<unsigned long long>(event.retrace),
                 static_cast<int>(event.kind.size()), event.kind.data(),
                 event.fields.empty() ? "" : ",", static_cast<int>(event.fields.size()),
                 event.fields.data());
}

}  // namespace hosts
