// A video whose encoders and file are the host's own (a page's WebCodecs and muxer): the
// recorder's pictures made as a file's are and handed over one by one, with the sound under each.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "capture/private/video_picture.h"
#include "capture/private/video_sink.h"

namespace hosts {

// The recorder's VideoSink for encoders of the host's: each picture goes over as it comes, after
// the sound that plays before its end, and the file's sound is as long as its picture (cut, or
// padded with silence; no picture at all: black for as long as the sound), as VideoRecorder's
// files are. The first failure ends the recording: it is said once (TakeFailure), and nothing
// more is handed over.
class VideoHandover final : public VideoSink {
  public:
    explicit VideoHandover(std::unique_ptr<VideoEncoders> encoders);

    bool Start(const std::string& path, RecordKind kind, std::string& error) override;
    bool Recording() const override { return open_; }
    void AddPicture(const IndexedImage& image) override;
    void AddSound(const std::int16_t* stereo, std::size_t frames) override;
    void AddSilence(std::size_t frames) override;
    std::uint64_t SoundFrames() const override { return soundGiven_; }
    std::optional<std::string> TakeFailure() override;
    bool Finish(std::string& error) override;
    bool WriterLeftRunning() const override { return false; }

    std::uint64_t Pictures() const { return pictures_; }

  private:
    bool HandPicture(const IndexedImage& image, std::string& error);
    // The waiting sound up to sound frame `until` of the file.
    bool HandSound(std::uint64_t until, std::string& error);
    void Fail(const std::string& why);

    std::unique_ptr<VideoEncoders> encoders_;
    std::string path_;
    bool open_ = false;
    bool finished_ = false;
    std::string failure_;
    bool failureTaken_ = false;
    VideoPictureMaker maker_;
    std::vector<std::uint8_t> planes_;  // the last picture, which the next one is drawn over
    std::uint64_t pictures_ = 0;
    std::vector<std::int16_t> sound_;  // given and not yet handed over
    std::uint64_t soundGiven_ = 0;
    std::uint64_t soundHanded_ = 0;
};

// The host's own encoders' video for the recorder (UseVideoEncoders); null when the host gave none.
std::unique_ptr<VideoSink> MakeHostVideoSink();

}  // namespace hosts
