// The window's sound output: a ring from the machine's thread to an SDL audio device.
#include "frontends/window/sound.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <dlfcn.h>
#endif

#include "platform/host.h"

namespace hosts {

namespace {

// The device's period: about 21 ms.
constexpr int kPeriodFrames = 1024;
// Beyond the device's periods, room for the machine's thread: it hands over a retrace's sound
// (about 14 ms) at a time and may be late by a few milliseconds.
constexpr std::uint64_t kLeadFrames = 1024;
// The ring holds this much at most; more than the latency and a little drift is dropped.
constexpr std::size_t kRingFrames = 4 * platform::kAudioRateHz;
// Pause and resume fade over this many frames (5 ms): no click.
constexpr float kFadeStep = 1.0f / 240.0f;

#if defined(__linux__)
// ALSA's library writes its own lines to standard error when a device cannot be opened (there is no
// sound card); the program says so in one line of its own instead. SDL loads the library
// dynamically; this silences it in the same copy.
extern "C" void SilentAlsaError(const char* /*file*/, int /*line*/, const char* /*function*/,
                                int /*err*/, const char* /*format*/, ...) {}

void SilenceAlsa() {
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_NOLOAD);
    if (alsa == nullptr) alsa = dlopen("libasound.so.2", RTLD_NOW);
    if (alsa == nullptr) return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    const auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (set != nullptr) set(SilentAlsaError);
    // Kept loaded: SDL uses it.
}
#else
void SilenceAlsa() {}
#endif

}  // namespace

SoundOutput::~SoundOutput() {
    Close();
}

std::uint64_t SoundOutput::Open() {
    Close();
    SilenceAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        SDL_AudioSpec want{};
        want.freq = platform::kAudioRateHz;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = kPeriodFrames;
        want.callback = Callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device_ != 0) period_ = have.samples;
    }
    if (device_ == 0) {
        std::fprintf(stderr, "zuv-intro: no sound (%s); running on without it\n", SDL_GetError());
        return 0;
    }
    // A period is filled while the one before it plays.
    latency_ = std::uint64_t{period_} * 2 + kLeadFrames;
    followed_ = latency_;
    {
        const std::lock_guard lock(mutex_);
        ring_.assign(kRingFrames * 2, 0);
        read_ = 0;
        count_ = 0;
        filling_ = true;
    }
    SDL_PauseAudioDevice(device_, 0);
    return latency_;
}

void SoundOutput::Close() {
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);  // waits for a running callback; none runs afterwards
        device_ = 0;
    }
}

void SoundOutput::DropLocked(std::size_t frames) {
    frames = std::min(frames, count_);
    read_ = (read_ + frames) % kRingFrames;
    count_ -= frames;
}

void SoundOutput::Follow(std::uint64_t latencyFrames) {
    if (device_ == 0 || latencyFrames == followed_) return;
    followed_ = latencyFrames;
    const std::lock_guard lock(mutex_);
    latency_ = std::max<std::uint64_t>(latencyFrames, std::uint64_t{period_} * 2);
}

void SoundOutput::Push(std::span<const std::int16_t> stereo) {
    if (device_ == 0) return;
    const std::lock_guard lock(mutex_);
    std::size_t frames = stereo.size() / 2;
    const std::int16_t* from = stereo.data();
    if (frames > kRingFrames) {
        from += (frames - kRingFrames) * 2;
        frames = kRingFrames;
    }
    // A device that stopped taking sound: the oldest goes.
    if (count_ + frames > kRingFrames) DropLocked(count_ + frames - kRingFrames);
    std::size_t write = (read_ + count_) % kRingFrames;
    for (std::size_t done = 0; done < frames;) {
        const std::size_t run = std::min(frames - done, kRingFrames - write);
        std::memcpy(ring_.data() + write * 2, from + done * 2, run * 2 * sizeof(std::int16_t));
        done += run;
        write = (write + run) % kRingFrames;
    }
    count_ += frames;
}

void SoundOutput::Prime(std::span<const std::int16_t> stereo) {
    if (device_ == 0) return;
    {
        const std::lock_guard lock(mutex_);
        read_ = 0;
        count_ = 0;
        filling_ = false;
    }
    Push(stereo);
}

void SoundOutput::Pause(bool paused) {
    paused_.store(paused);
}

void SoundOutput::SetVolume(int percent) {
    volumePercent_.store(std::clamp(percent, 0, 100));
}

void SoundOutput::SetMuted(bool muted) {
    muted_.store(muted);
}

void SoundOutput::Callback(void* self, Uint8* stream, int bytes) {
    static_cast<SoundOutput*>(self)->Fill(reinterpret_cast<std::int16_t*>(stream),
                                          static_cast<std::size_t>(bytes) / 4);
}

void SoundOutput::Fill(std::int16_t* stereo, std::size_t frames) {
    std::memset(stereo, 0, frames * 2 * sizeof(std::int16_t));
    const bool paused = paused_.load();
    if (paused && gain_ <= 0.0f) return;  // silent, keeping its place
    const std::lock_guard lock(mutex_);
    // At the start, and after the machine could not keep the ring filled (a stall), the ring
    // fills to the latency before it plays again: the sound stays the latency behind.
    if (filling_ && count_ < latency_) return;
    filling_ = false;
    // The device's clock runs a little fast or slow against the machine's: the ring pads with
    // silence (below) or drops what has piled up beyond the latency and a period, on this side
    // only; the machine's time is never touched.
    const std::size_t most = static_cast<std::size_t>(latency_) + period_ * 2;
    if (!paused && count_ > most + frames) DropLocked(count_ - most);
    const float volume = muted_.load() ? 0.0f : static_cast<float>(volumePercent_.load()) / 100.0f;
    std::size_t done = 0;
    while (done < frames && count_ > 0) {
        if (paused && gain_ <= 0.0f) break;
        const std::int16_t* frame = ring_.data() + read_ * 2;
        const bool fading = paused || gain_ < 1.0f;
        if (fading) gain_ = std::clamp(gain_ + (paused ? -kFadeStep : kFadeStep), 0.0f, 1.0f);
        if (level_ != volume) {
            level_ = level_ < volume ? std::min(level_ + kFadeStep, volume)
                                     : std::max(level_ - kFadeStep, volume);
        }
        const float scale = gain_ * level_;
        for (int c = 0; c < 2; ++c) {
            stereo[done * 2 + c] =
                scale == 1.0f ? frame[c] : static_cast<std::int16_t>(frame[c] * scale);
        }
        read_ = (read_ + 1) % kRingFrames;
        --count_;
        ++done;
    }
    if (done < frames && !paused) filling_ = true;  // starved
}

}  // namespace hosts
