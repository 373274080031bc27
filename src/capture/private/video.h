// Video recording in this process: the recorder's VideoSink, whose pictures and sound a writer
// thread of its own makes into pictures, encodes and writes (capture/private/video_file.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "capture/private/video_file.h"
#include "capture/private/video_sink.h"
#include "screen/screen.h"

namespace hosts {

// What the writers ask to know whether the run is being ended (a SIGTERM, a Ctrl-Break taken):
// then a picture does not wait for a full queue and the finish hurries, done within the time left.
// None: never.
void SetVideoTimeLeft(VideoTimeLeft timeLeft);

// A recording of 70.086 pictures a second with 48 kHz stereo sound. The caller's threads only
// queue; a writer thread converts, encodes and writes, and every wait for it is bounded, so no
// fault of the encoder or the disk can stop the run. A failure ends the recording at once: it is
// reported once through TakeFailure, and every later call does nothing.
class VideoRecorder final : public VideoSink {
  public:
    VideoRecorder();
    ~VideoRecorder() override;
    VideoRecorder(const VideoRecorder&) = delete;
    VideoRecorder& operator=(const VideoRecorder&) = delete;

    // Opens the encoders and the file (its header written); false with a message when it cannot.
    bool Start(const std::string& path, RecordKind kind, std::string& error) override;
    bool Start(const std::string& path, const VideoFormat& format, std::string& error);
    // Started and not failed: pictures and sound are taken.
    bool Recording() const override;

    // The next picture (1/70.086 s). Waits while the writer is a queue's length behind, so a
    // headless run goes as fast as the encoder; not once the run is being ended (then this picture
    // and the later ones are dropped), nor for a stalled writer.
    void AddPicture(const IndexedImage& image) override;
    // Sound from any thread, as 48 kHz stereo; never waits for the writer (an audio callback
    // calls it).
    void AddSound(const std::int16_t* stereo, std::size_t frames) override;
    void AddSilence(std::size_t frames) override;

    std::uint64_t Pictures() const { return pictures_; }
    std::uint64_t SoundFrames() const override;
    bool Failed() const;
    // The failure, the first time it is asked for after it happened.
    std::optional<std::string> TakeFailure() override;

    // Encodes what is queued and completes the file, the sound padded with silence or cut to the
    // picture's length (no picture at all: black for as long as the sound). When the run is
    // being ended, the pictures not yet encoded are dropped and the file completed with the rest;
    // when its time runs short, so are the pictures the encoder holds (VideoFile::Finish).
    // False when the file could not be made; `error` then says why, unless TakeFailure has already
    // said it.
    bool Finish(std::string& error) override;
    bool WriterLeftRunning() const override { return leftRunning_; }

    struct Shared;  // what the writer thread holds (it outlives a writer given up on)

  private:
    std::shared_ptr<Shared> shared_;
    std::thread writer_;
    std::string path_;
    std::uint64_t pictures_ = 0;
    bool leftRunning_ = false;
};

}  // namespace hosts
