// What a run leaves behind: a PNG per retrace and the sound (--record DIR/), a video (--record
// FILE.mp4 or .webm), screenshots at chosen retraces.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "hosts/capture/png_folder.h"
#include "hosts/capture/video_sink.h"
#include "hosts/capture/wav.h"
#include "hosts/options.h"
#include "hosts/screen.h"
#include "hosts/signals.h"

namespace hosts {

class Recorder {
  public:
    explicit Recorder(const Options& options);

    // Makes the folder or opens the video file; false with a message when it cannot.
    bool Start(std::string& error);

    // Whether the screen at retrace `number` is wanted (recorded or a screenshot). Retrace 0, the
    // screen the run starts on, is wanted only by a screenshot: recordings start at retrace 1,
    // or at --from (and end at --to).
    bool WantsScreen(std::uint64_t number) const;
    void Screen(const IndexedImage& image, std::uint64_t number);
    // The screenshots asked for that no screen reached (so far).
    std::vector<Screenshot> MissedScreenshots() const;
    // Sound from any thread (not while Start or Finish run), from the run's start on: what
    // plays under the recorded retraces is recorded (retrace n's screen is shown from n - 1's
    // time to its own).
    void Sound(const std::int16_t* stereo, std::size_t frames);
    void Silence(std::size_t frames);
    // How much sound has been given, in frames: the run's sound so far.
    std::uint64_t SoundFrames() const { return soundGiven_.load(); }
    // What failed (a file could not be written, the encoder failed), once, as soon as it has:
    // the run goes on, and what failed is no longer recorded.
    std::optional<std::string> TakeFailure();

    // Completes every file, whatever failed; false when something could not be written, with
    // what (each file and why) in `error` unless TakeFailure has given it.
    bool Finish(std::string& error);

  private:
    bool Video() const { return video_ != nullptr && video_->Recording(); }
    bool Recorded(std::uint64_t number) const { return number >= from_ && number <= to_; }
    // Of `frames` given from here on, the part that is recorded: [skip, skip + take).
    void Clip(std::size_t frames, std::size_t& skip, std::size_t& take);

    std::optional<PngFolder> folder_;  // --record DIR/
    std::string wavPath_;              // --sound FILE.wav, or DIR/audio.wav
    std::vector<Screenshot> screenshots_;
    std::vector<bool> shotTaken_;
    std::uint64_t from_ = 1;  // the first and the last retrace recorded
    std::uint64_t to_ = UINT64_MAX;
    std::uint64_t soundFrom_ = 0;  // the sound frames recorded: [soundFrom_, soundTo_)
    std::uint64_t soundTo_ = UINT64_MAX;
    std::atomic<std::uint64_t> soundGiven_{0};
    std::string videoPath_;  // --record FILE.mp4
    RecordKind videoKind_ = RecordKind::Mp4;
    std::unique_ptr<VideoSink> video_;  // while a video is recorded
    std::mutex wavMutex_;
    WavWriter wav_;
    std::optional<EmergencyFinish> wavFinish_;  // the sound so far, if the run is cut off
    std::vector<std::int16_t> silence_;
    std::string writeError_;  // the first screenshot that could not be written
    bool writeErrorTaken_ = false;
    bool wavFailureTaken_ = false;  // with wavMutex_
};

}  // namespace hosts
