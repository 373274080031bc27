// The window's sound output: an SDL audio device pulling the machine's sound on its own thread,
// or (muted, or no device) a thread that renders it in real time and drops it, so that the levels
// still move.
#pragma once

#include <SDL.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/host.h"

namespace hosts {

class SoundOutput {
  public:
    // Each piece of sound after it is rendered and before it is played (on the output's thread).
    using Rendered = std::function<void(std::int16_t* stereo, std::size_t frames)>;

    SoundOutput() = default;
    ~SoundOutput();
    SoundOutput(const SoundOutput&) = delete;
    SoundOutput& operator=(const SoundOutput&) = delete;

    // Starts pulling from `source` (a device unless `mute`). Returns how many frames lie between
    // a rendered frame and the speaker.
    std::size_t Open(platform::AudioSource& source, bool mute, Rendered rendered);
    // Stops: no Render runs after this returns.
    void Close();

  private:
    static void Callback(void* self, Uint8* stream, int bytes);
    void Render(std::int16_t* stereo, std::size_t frames);
    void Silent();

    platform::AudioSource* source_ = nullptr;
    Rendered rendered_;
    SDL_AudioDeviceID device_ = 0;
    std::thread silentThread_;
    std::mutex silentMutex_;
    std::condition_variable silentStop_;
    bool stopSilent_ = false;
};

}  // namespace hosts
