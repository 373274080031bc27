// The video module's entry: the libav* writer behind the recorder's VideoSink.
#include "hosts/video.h"
#include "hosts/video_sink.h"

namespace hosts {

namespace {

// Passes each call of the sink interface straight to one recorder held by value, so the queue, the
// writer thread and the failure state are the recorder's, and its rules on calling threads hold
// here unchanged.
class LibavSink final : public VideoSink {
  public:
    bool Start(const std::string& path, std::string& error) override {
        return recorder_.Start(path, error);
    }
    bool Recording() const override { return recorder_.Recording(); }
    void AddFrame(const IndexedImage& image) override { recorder_.AddFrame(image); }
    void AddAudio(const std::int16_t* stereo, std::size_t frames) override {
        recorder_.AddAudio(stereo, frames);
    }
    void AddSilence(std::size_t frames) override { recorder_.AddSilence(frames); }
    std::uint64_t AudioFrames() const override { return recorder_.AudioFrames(); }
    bool Failed() const override { return recorder_.Failed(); }
    std::optional<std::string> TakeFailure() override { return recorder_.TakeFailure(); }
    bool Finish(std::string& error) override { return recorder_.Finish(error); }

  private:
    VideoRecorder recorder_;
};

}  // namespace

}  // namespace hosts

// C linkage keeps the name unmangled, so it can be looked up by this exact string.
extern "C" __attribute__((visibility("default"))) hosts::VideoSink* zuv_make_video_sink(
    bool (*stopRequested)()) {
    // Set before the sink exists, so its first recording already has the check; null means never
    // stopping.
    hosts::SetVideoStopCheck(stopRequested);
    // The caller owns the sink; no file is opened until Start.
    return new hosts::LibavSink();
}
