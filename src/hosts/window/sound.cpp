// The window's sound output: an SDL audio device, or a silent thread that keeps the levels moving.
#include "hosts/window/sound.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace hosts {

namespace {

constexpr int kAudioBufferFrames = 4096;  // about 85 ms: six retraces
constexpr std::size_t kSilentChunkFrames = 1024;
// Without a device the sound is rendered (and dropped) as often as a device would ask for it.
constexpr std::chrono::microseconds kSilentPeriod{1'000'000LL * kAudioBufferFrames /
                                                  platform::kAudioRateHz};

}  // namespace

SoundOutput::~SoundOutput() {
    Close();
}

std::size_t SoundOutput::Open(platform::AudioSource& source, bool mute, Rendered rendered) {
    Close();
    source_ = &source;
    rendered_ = std::move(rendered);
    std::size_t latency = 0;
    if (!mute) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
            SDL_AudioSpec want{};
            want.freq = platform::kAudioRateHz;
            want.format = AUDIO_S16SYS;
            want.channels = 2;
            want.samples = kAudioBufferFrames;
            want.callback = Callback;
            want.userdata = this;
            SDL_AudioSpec have{};
            device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
            // A buffer is filled while the one before it plays.
            if (device_ != 0) latency = std::size_t{have.samples} * 2;
        }
        if (device_ == 0) {
            std::fprintf(stderr, "zuv-intro: no sound (%s); running on without it\n",
                         SDL_GetError());
        }
    }
    source.SetOutputLatency(latency);
    if (device_ != 0) {
        SDL_PauseAudioDevice(device_, 0);
    } else {
        stopSilent_ = false;
        silentThread_ = std::thread([this] { Silent(); });
    }
    return latency;
}

void SoundOutput::Close() {
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);  // waits for a running callback; none runs afterwards
        device_ = 0;
    }
    if (silentThread_.joinable()) {
        {
            std::lock_guard lock(silentMutex_);
            stopSilent_ = true;
        }
        silentStop_.notify_all();
        silentThread_.join();
    }
    source_ = nullptr;
}

void SoundOutput::Callback(void* self, Uint8* stream, int bytes) {
    static_cast<SoundOutput*>(self)->Render(reinterpret_cast<std::int16_t*>(stream),
                                            static_cast<std::size_t>(bytes) / 4);
}

void SoundOutput::Render(std::int16_t* stereo, std::size_t frames) {
    source_->Render(stereo, frames);
    if (rendered_) rendered_(stereo, frames);
}

void SoundOutput::Silent() {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    std::uint64_t rendered = 0;
    std::vector<std::int16_t> buffer(kSilentChunkFrames * 2);
    std::unique_lock lock(silentMutex_);
    while (!silentStop_.wait_for(lock, kSilentPeriod, [this] { return stopSilent_; })) {
        lock.unlock();
        const auto elapsed = static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count());
        const std::uint64_t due = platform::AudioFrameAt(elapsed);
        // After a stall, carry on from now rather than render seconds at once.
        if (due > rendered + platform::kAudioRateHz) rendered = due - platform::kAudioRateHz / 10;
        while (rendered < due) {
            const std::size_t frames = static_cast<std::size_t>(
                std::min<std::uint64_t>(kSilentChunkFrames, due - rendered));
            Render(buffer.data(), frames);
            rendered += frames;
        }
        lock.lock();
    }
}

}  // namespace hosts
