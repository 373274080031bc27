// A video whose encoders and file are the host's own (a page's WebCodecs and muxer): the
// recorder's pictures made as a file's are and handed over one by one, with the sound under each.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "hosts/capture/video_picture.h"
#include "hosts/capture/video_sink.h"

namespace hosts {

// What the host's encoders take, in order; any call may wait for them. Times count from the
// file's start in microseconds as the machine's clock counts them: picture n is shown from
// RetraceTimeUs(n) to RetraceTimeUs(n + 1), 70.086 a second.
class VideoEncoders {
  public:
    virtual ~VideoEncoders() = default;
    // The encoders and the file for `path` of `kind`; false with why.
    virtual bool Open(const std::string& path, RecordKind kind, std::string& error) = 0;
    // Picture `index` (from 0): kVideoWidth x kVideoHeight in planar Y'CbCr 4:2:0 (BT.709,
    // limited range), the three planes packed one after the other.
    virtual bool Picture(std::span<const std::uint8_t> planes, std::uint64_t index,
                         std::uint64_t timestampUs, std::uint64_t durationUs,
                         std::string& error) = 0;
    // 48 kHz stereo, from sound frame `first` of the file on.
    virtual bool Sound(std::span<const std::int16_t> stereo, std::uint64_t first,
                       std::string& error) = 0;
    // What the encoders hold encoded, and the file completed; false with why.
    virtual bool Close(std::string& error) = 0;
};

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
    void AddFrame(const IndexedImage& image) override;
    void AddAudio(const std::int16_t* stereo, std::size_t frames) override;
    void AddSilence(std::size_t frames) override;
    std::uint64_t AudioFrames() const override { return soundGiven_; }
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

}  // namespace hosts
