// Video recording through an ffmpeg found on PATH: RGB frames and the sound through two pipes.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "hosts/screen.h"

namespace hosts {

// Both modes reach ffmpeg at one size: mode 13h with every pixel doubled, text mode as an
// 8-dot-wide VGA shows it (each cell's ninth column left out, 720 -> 640). ffmpeg then scales the
// 16:10 frames to a 4:3 picture of 960x720 as the monitor showed them: nearest neighbour to twice
// the size, then a smooth fit, so the pixels stay sharp.
constexpr int kVideoFrameWidth = 640;
constexpr int kVideoFrameHeight = 400;
constexpr int kVideoWidth = 960;
constexpr int kVideoHeight = 720;

// The folder of PATH (`pathVariable`, as getenv gives it; null: the system's default path) that
// holds an executable `program`, joined with it; empty when there is none.
std::string FindOnPath(std::string_view program, const char* pathVariable);

// The screen as one 640x400 RGB frame of the recording.
void MakeVideoFrame(const IndexedImage& image, std::vector<std::uint8_t>& rgb);

// The command line that records FILE.mp4 (H.264 + AAC) or FILE.webm (VP9 + Opus), reading the
// frames from descriptor 3 and the sound (48 kHz stereo s16le) from descriptor 4.
std::vector<std::string> FfmpegArguments(const std::string& ffmpeg, const std::string& path);

// One end of a pipe, written by its own thread from a queue, so that neither stream can hold up
// the other while ffmpeg waits for it.
class PipeWriter {
  public:
    explicit PipeWriter(int fd);
    ~PipeWriter();
    PipeWriter(const PipeWriter&) = delete;
    PipeWriter& operator=(const PipeWriter&) = delete;

    // Queues `bytes`. With `limitBytes`, first waits while more than that is queued.
    void Push(std::vector<std::uint8_t> bytes, std::size_t limitBytes = 0);
    // A buffer that has been written, for reuse (empty when none is spare).
    std::vector<std::uint8_t> Spare();
    // Writes what is queued, closes the pipe and ends the thread.
    void Close();
    bool Failed() const;

  private:
    void Run();

    int fd_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<std::uint8_t>> queue_;
    std::vector<std::vector<std::uint8_t>> spare_;
    std::size_t queuedBytes_ = 0;
    bool closing_ = false;
    bool failed_ = false;
    std::thread thread_;
};

class VideoRecorder {
  public:
    VideoRecorder() = default;
    ~VideoRecorder();
    VideoRecorder(const VideoRecorder&) = delete;
    VideoRecorder& operator=(const VideoRecorder&) = delete;

    // Finds ffmpeg on PATH and starts it on `path`; false with a message when it cannot.
    bool Start(const std::string& path, std::string& error);
    bool Started() const { return pid_ > 0; }

    // The next frame (1/70.086 s). Waits when ffmpeg has fallen far behind, so a headless run goes
    // as fast as ffmpeg encodes.
    void AddFrame(const IndexedImage& image);
    // Sound from any thread; never waits (an audio callback must not).
    void AddAudio(const std::int16_t* stereo, std::size_t frames);
    void AddSilence(std::size_t frames);

    std::uint64_t Frames() const { return frames_; }
    std::uint64_t AudioFrames() const;
    // ffmpeg stopped taking data (it failed or died).
    bool Failed() const;

    // Pads the sound to the length of the picture, ends both streams and waits for ffmpeg; false
    // with a message when the file could not be made.
    bool Finish(std::string& error);

  private:
    void FlushAudio();  // with audioMutex_ held

    std::string path_;
    pid_t pid_ = -1;
    std::unique_ptr<PipeWriter> video_;
    std::unique_ptr<PipeWriter> audio_;
    std::uint64_t frames_ = 0;
    mutable std::mutex audioMutex_;
    std::vector<std::uint8_t> audioPending_;
    std::uint64_t audioFrames_ = 0;
};

}  // namespace hosts
