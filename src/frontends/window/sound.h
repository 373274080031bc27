// The window's sound output: the machine's sound, rendered on the machine's thread as machine time
// passes, handed through a ring to an SDL audio device that plays it a fixed latency later.
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

namespace hosts {

class SoundOutput {
  public:
    SoundOutput() = default;
    ~SoundOutput();
    SoundOutput(const SoundOutput&) = delete;
    SoundOutput& operator=(const SoundOutput&) = delete;

    // Opens the device. Returns the latency: the frames between a frame's being handed over
    // (Push) and its being heard, the device's buffer and a lead for the machine's thread; 0 when
    // there is no device (the sound is then dropped).
    std::uint64_t Open();
    void Close();

    // The latency the run has (a saved run's may differ from the device's own): the ring keeps
    // that much, though never less than the device needs to play without gaps.
    void Follow(std::uint64_t latencyFrames);
    // The machine's thread: the sound of the machine time that passed.
    void Push(std::span<const std::int16_t> stereo);
    // Replaces what waits to be played with `stereo` (after a seek: the frames before the new
    // moment), and plays on from it at once.
    void Prime(std::span<const std::int16_t> stereo);
    // Pausing fades the sound out over a few milliseconds, then plays silence and takes nothing
    // more; resuming fades back in from where it stopped.
    void Pause(bool paused);
    // The speaker's volume (0-100 %) and mute: what is heard only; the recording and the levels
    // are the run's own. A change glides over a few milliseconds, as a pause does: no click.
    void SetVolume(int percent);
    void SetMuted(bool muted);

  private:
    static void Callback(void* self, Uint8* stream, int bytes);
    void Fill(std::int16_t* stereo, std::size_t frames);
    // Under mutex_: drops the oldest frames.
    void DropLocked(std::size_t frames);

    SDL_AudioDeviceID device_ = 0;
    std::uint64_t latency_ = 0;  // what the ring fills to (under mutex_)
    std::uint64_t followed_ = 0;
    std::size_t period_ = 0;  // the frames the device asks for at a time

    std::mutex mutex_;
    std::vector<std::int16_t> ring_;  // stereo frames, a ring
    std::size_t read_ = 0;            // the first waiting frame
    std::size_t count_ = 0;           // frames waiting
    bool filling_ = true;             // waits for the latency's worth before it plays
    std::atomic<bool> paused_{false};
    float gain_ = 1.0f;  // the fade (the device's thread only)
    std::atomic<int> volumePercent_{100};
    std::atomic<bool> muted_{false};
    float level_ = 1.0f;  // the volume as it glides (the device's thread only)
};

}  // namespace hosts
