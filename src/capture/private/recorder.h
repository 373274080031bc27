// The files of a run's recording, behind Recorder (capture/capture.h): the PNG folder, the WAV,
// the video, the screenshots, and the clip of retraces and sound they record.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "capture/private/png_folder.h"
#include "capture/private/video_sink.h"
#include "capture/private/wav.h"
#include "screen/screen.h"
#include "system/signals.h"

namespace hosts {

// Each call as Recorder's (capture/capture.h), which hands them here.
class RecordingFiles {
  public:
    explicit RecordingFiles(const RecordingPlan& plan);

    bool Start(std::string& error);
    bool WantsScreen(std::uint64_t number) const;
    void Screen(const IndexedImage& image, std::uint64_t number);
    std::vector<Screenshot> MissedScreenshots() const;
    void Sound(const std::int16_t* stereo, std::size_t frames);
    void Silence(std::size_t frames);
    std::uint64_t SoundFrames() const { return soundGiven_.load(); }
    std::optional<std::string> TakeFailure();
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
