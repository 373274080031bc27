// The narrow interface through which the modelled PC reaches the real world: time, screen, keys,
// sound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/trace.h"

namespace platform {

// Something that makes sound: the music driver. The host pulls 48 kHz stereo frames from
// it, on its own audio thread (window) or on the machine's thread as virtual time passes
// (headless).
class AudioSource {
  public:
    virtual ~AudioSource() = default;
    // Fills `frames` interleaved stereo frames (2 x int16 each).
    virtual void Render(std::int16_t* stereo, std::size_t frames) = 0;
    // How many frames lie between a rendered frame and the speaker (the device's buffer), so that
    // what the source publishes about its sound (the channel levels) can follow what is heard.
    virtual void SetOutputLatency(std::size_t /*frames*/) {}
};

constexpr int kAudioRateHz = 48000;

// The sound's frame at machine time `us`: the frames of [from, to) are AudioFrameAt(from) up to
// AudioFrameAt(to).
constexpr std::uint64_t AudioFrameAt(std::uint64_t us) {
    return us * kAudioRateHz / 1'000'000ULL;
}

class Host {
  public:
    virtual ~Host() = default;
    // Machine time has moved from `fromUs` to `toUs` (no retrace lies strictly between them). The
    // window host sleeps until that moment; the headless host renders the audio of that span.
    virtual void TimePassed(std::uint64_t fromUs, std::uint64_t toUs) = 0;
    // Machine time has reached retrace number `number` (1, 2, ...): show the screen, deliver keys.
    virtual void Retrace(std::uint64_t number) = 0;
    // An unpaced frame ended without waiting. Returns the machine time the clock should move to
    // (the window host follows the real clock; the headless host keeps virtual time where it is).
    virtual std::uint64_t UnpacedFrame(std::uint64_t nowUs) = 0;
    // The intro waits for a key and none is queued: the host may deliver input before time moves
    // on.
    virtual void WaitingForKey() {}
    // Bytes the intro wrote to the console; they go to standard output as well as to the screen.
    virtual void ConsoleBytes(std::string_view bytes) = 0;
    // Sound output: start pulling from `source`, or stop (no Render call runs after CloseAudio
    // returns).
    virtual void OpenAudio(AudioSource* source) = 0;
    virtual void CloseAudio() = 0;
    virtual void Trace(const TraceEvent& /*event*/) {}
};

}  // namespace platform
