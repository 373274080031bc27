// The page's host until the hosts share one run session: machine time paced by the page's clock,
// screens and sound handed to the page's script, its keys to the BIOS queue. `--headless` runs
// the headless host as the command line does (a virtual clock: nothing waits).
//
// The intro's frame loops block; a page's thread must not. Two builds of this file say how the
// waits give the page its turn: with Asyncify (ZUV_PAGE_ASYNCIFY) a wait unwinds to the browser's
// event loop and comes back, on the page's thread or in a worker; without it the program runs in
// a worker whose waits block on a shared cell (Atomics.wait) that the page can wake, which needs
// a cross-origin isolated page. web/README.md has the figures of both.
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "hosts/options.h"
#include "hosts/png.h"
#include "hosts/run.h"
#include "hosts/screen.h"
#include "hosts/script.h"
#include "hosts/window_keymap.h"
#include "page_keys.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "platform/process.h"

// What the page's script provides (web/host/page_library.js).
extern "C" {
void zuv_page_present(const std::uint8_t* rgba, int width, int height, double retrace);
void zuv_page_sound(const std::int16_t* stereo, int frames, double firstFrame);
int zuv_page_output_latency_frames();
void zuv_page_ended(int status);
#if !ZUV_PAGE_ASYNCIFY
void zuv_page_block(double ms);  // blocks the worker until woken or `ms` has passed
#endif
}

namespace {

// Behind the page's clock by more than this (a hidden tab, a slow machine): machine time starts
// again from now instead of racing to catch up.
constexpr double kMaxLagMs = 250.0;
// Up to this many keys wait in the BIOS buffer; more are dropped, as a full buffer beeps.
constexpr std::size_t kBiosBufferKeys = 15;
// Keys the page may send between two looks of the machine.
constexpr std::size_t kPendingKeys = 64;

std::uint64_t SampleAt(std::uint64_t us) {
    return us * platform::kAudioRateHz / 1'000'000ULL;
}

void Sleep(double ms) {
#if ZUV_PAGE_ASYNCIFY
    emscripten_sleep(static_cast<unsigned>(std::max(ms, 0.0)));
#else
    zuv_page_block(ms);
#endif
}

// Keys the page has sent since the machine last looked: (physical key, SDL modifier bits).
std::vector<std::pair<SDL_Scancode, Uint16>> pendingKeys;

class PageHost;
PageHost* currentHost = nullptr;

class PageHost : public platform::Host {
  public:
    explicit PageHost(const hosts::Options& options)
        : options_(options), script_(options.keys, options.keysGiven && options.autoKeys) {}

    void Attach(platform::Machine* machine) {
        machine_ = machine;
        anchorMs_ = emscripten_get_now();
        anchorUs_ = machine != nullptr ? machine->clock.NowUs() : 0;
    }

    void TimePassed(std::uint64_t fromUs, std::uint64_t toUs) override {
        Sound(fromUs, toUs);
        const double target = anchorMs_ + static_cast<double>(toUs - anchorUs_) / 1000.0;
        const double now = emscripten_get_now();
        if (now > target + kMaxLagMs) {
            anchorMs_ = now;
            anchorUs_ = toUs;
            return;
        }
        // Keys that come while the machine waits reach its keyboard at once, as through the
        // PC's keyboard interrupt.
        for (double left = target - now; left > 0.5; left = target - emscripten_get_now()) {
            Sleep(left);
            TakeKeys();
        }
    }

    void Retrace(std::uint64_t number) override {
        retrace_ = number;
        TakeKeys();
        script_.Tick(machine_->keyboard, number);
        Present();
    }

    std::uint64_t UnpacedFrame(std::uint64_t nowUs) override {
        const double elapsedMs = emscripten_get_now() - anchorMs_;
        return std::max(nowUs, anchorUs_ + static_cast<std::uint64_t>(elapsedMs * 1000.0));
    }

    void WaitingForKey() override { TakeKeys(); }

    void ConsoleBytes(std::string_view bytes) override {
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
        std::fflush(stdout);
    }

    void OpenAudio(platform::AudioSource* source) override {
        audio_ = source;
        // The sound is heard this many frames after it is made: levels follow what is heard.
        audio_->SetOutputLatency(static_cast<std::size_t>(zuv_page_output_latency_frames()));
    }
    void CloseAudio() override { audio_ = nullptr; }
    void Trace(const platform::TraceEvent& event) override { script_.Trace(event); }

    // The screen last shown as an indexed PNG.
    bool Screenshot(const std::string& path, std::string& error) const {
        return hosts::WriteIndexedPng(path, image_, error);
    }

    // The screen as it stands (also the last one, when the intro has ended). A screen the page
    // already shows is not sent again: drawing is most of what a page costs.
    void Present() {
        hosts::CaptureScreen(machine_->vga, retrace_, image_);
        if (image_.width == shown_.width && image_.pixels == shown_.pixels &&
            image_.rgb == shown_.rgb) {
            return;
        }
        shown_.width = image_.width;
        shown_.height = image_.height;
        shown_.pixels = image_.pixels;
        shown_.rgb = image_.rgb;
        rgba_.resize(image_.pixels.size() * 4);
        for (std::size_t i = 0; i < image_.pixels.size(); ++i) {
            const std::uint8_t* rgb = &image_.rgb[image_.pixels[i] * 3U];
            rgba_[i * 4] = rgb[0];
            rgba_[i * 4 + 1] = rgb[1];
            rgba_[i * 4 + 2] = rgb[2];
            rgba_[i * 4 + 3] = 255;
        }
        zuv_page_present(rgba_.data(), image_.width, image_.height, static_cast<double>(retrace_));
    }

  private:
    // The sound of the machine time that has passed, stamped with its first frame's number so
    // that the page plays it a fixed latency after the machine made it.
    void Sound(std::uint64_t fromUs, std::uint64_t toUs) {
        const std::uint64_t first = SampleAt(fromUs);
        const std::uint64_t frames = SampleAt(toUs) - first;
        if (frames == 0 || audio_ == nullptr) return;
        samples_.resize(frames * 2);
        audio_->Render(samples_.data(), frames);
        if (options_.mute) std::fill(samples_.begin(), samples_.end(), 0);
        zuv_page_sound(samples_.data(), static_cast<int>(frames), static_cast<double>(first));
    }

    void TakeKeys() {
        platform::Keyboard& keyboard = machine_->keyboard;
        for (const auto& [scancode, mod] : pendingKeys) {
            if (hosts::IsCtrlBreak(scancode, mod)) {
                keyboard.PressCtrlBreak();
            } else if (const auto mapped = hosts::MapKey(scancode, mod)) {
                if (keyboard.QueuedKeys() < kBiosBufferKeys) keyboard.Press(*mapped);
            }
        }
        pendingKeys.clear();
    }

    hosts::Options options_;
    hosts::KeyScript script_;
    platform::Machine* machine_ = nullptr;
    platform::AudioSource* audio_ = nullptr;
    std::uint64_t retrace_ = 0;
    double anchorMs_ = 0;
    std::uint64_t anchorUs_ = 0;
    hosts::IndexedImage image_;
    hosts::IndexedImage shown_;
    std::vector<std::uint8_t> rgba_;
    std::vector<std::int16_t> samples_;
};

}  // namespace

// A key went down on the page: `code` is its KeyboardEvent.code, `modifiers` its web/zuv.js bits.
extern "C" EMSCRIPTEN_KEEPALIVE void zuv_page_key(const char* code, int modifiers) {
    // Keys the machine does not take (it has ended, or is held up) are not kept for ever.
    if (code == nullptr || pendingKeys.size() >= kPendingKeys) return;
    if (const auto scancode = web::ScancodeOfCode(code)) {
        pendingKeys.emplace_back(*scancode, web::SdlModifiers(modifiers));
    }
}

// Writes the screen last shown to `path` (the memory file system); false when there is none yet.
extern "C" EMSCRIPTEN_KEEPALIVE int zuv_page_screenshot(const char* path) {
    std::string error;
    if (currentHost == nullptr || path == nullptr) return 0;
    return currentHost->Screenshot(path, error) ? 1 : 0;
}

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    const std::optional<hosts::Options> options = hosts::ParseOptions(args, error);
    if (!options) {
        std::fprintf(stderr, "zuv-intro: %s\n", error.c_str());
        return 64;
    }
    if (options->headless) return hosts::RunProgram("zuv-intro", args);
    // The host outlives main (the runtime stays up): the page can still take a screenshot of the
    // last screen.
    static std::optional<PageHost> host;
    host.emplace(*options);
    currentHost = &*host;
    const int status = hosts::RunMachine(
        *host, *options, options->dataFolder.value_or("/data"),
        [](platform::Machine& machine) { host->Attach(&machine); },
        [](platform::Machine&, int end) {
            host->Present();
            host->Attach(nullptr);
            return end;
        });
    zuv_page_ended(status);
    return status;
}
