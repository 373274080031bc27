// A video being recorded, as the recorder sees it; and where it comes from. The writer (libav* and
// its 130 libraries) is a module of its own that only a run recording a video loads: linked into
// the program, those libraries would cost every run 60 ms to start and 20 MB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "capture/capture.h"
#include "platform/clock.h"
#include "platform/host.h"
#include "screen/screen.h"

namespace hosts {

// Sound frames that play while the first `pictures` pictures of a video are shown (70.086 a
// second, as the machine's clock counts them).
inline std::uint64_t VideoSoundLength(std::uint64_t pictures) {
    return platform::AudioFrameAt(platform::RetraceTimeUs(pictures));
}

// One video file (VideoRecorder in capture/private/video.h is the one there is).
class VideoSink {
  public:
    virtual ~VideoSink() = default;
    // Opens the encoders and the file; false with a message when it cannot.
    virtual bool Start(const std::string& path, RecordKind kind, std::string& error) = 0;
    // Started and not failed.
    virtual bool Recording() const = 0;
    virtual void AddPicture(const IndexedImage& image) = 0;
    // Any thread; never waits.
    virtual void AddSound(const std::int16_t* stereo, std::size_t frames) = 0;
    virtual void AddSilence(std::size_t frames) = 0;
    virtual std::uint64_t SoundFrames() const = 0;
    virtual std::optional<std::string> TakeFailure() = 0;
    virtual bool Finish(std::string& error) = 0;
    // After Finish: its writer was given up on and still runs (see NoteThreadLeftRunning).
    virtual bool WriterLeftRunning() const = 0;
};

// The writer, from the video module next to the program (or where it was installed); null with a
// message where it cannot be loaded.
std::unique_ptr<VideoSink> MakeVideoSink(std::string& error);

// How long the run has left, in milliseconds, once it is being ended (a SIGTERM or SIGHUP, a
// Ctrl-Break taken: see TimeLeftToEnd in system/signals.h); -1 while it is not.
using VideoTimeLeft = long long (*)();

// What the module exports: a writer that asks `timeLeft` whether the run is being ended, so that
// it does not wait for what will never be wanted and completes its file in time.
using MakeVideoSinkFunction = VideoSink* (*)(VideoTimeLeft timeLeft);
constexpr const char* kMakeVideoSinkName = "zuv_make_video_sink";

}  // namespace hosts
