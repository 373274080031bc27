// The web build's video recorder: there are no encoders in this build, so a video is refused
// before the run starts (--record DIR/ and --sound still record).
#include "hosts/video.h"

namespace hosts {

struct VideoRecorder::Shared {};

VideoRecorder::VideoRecorder() = default;
VideoRecorder::~VideoRecorder() = default;

bool VideoRecorder::Start(const std::string& path, std::string& error) {
    return Start(path, VideoFormat{}, error);
}

bool VideoRecorder::Start(const std::string& path, const VideoFormat& /*format*/,
                          std::string& error) {
    error = "cannot record " + path + ": this build records no video (--record DIR/ records " +
            "a PNG per retrace and the sound)";
    return false;
}

bool VideoRecorder::Recording() const {
    return false;
}

void VideoRecorder::AddFrame(const IndexedImage& /*image*/) {}
void VideoRecorder::AddAudio(const std::int16_t* /*stereo*/, std::size_t /*frames*/) {}
void VideoRecorder::AddSilence(std::size_t /*frames*/) {}

std::uint64_t VideoRecorder::AudioFrames() const {
    return 0;
}

bool VideoRecorder::Failed() const {
    return false;
}

std::optional<std::string> VideoRecorder::TakeFailure() {
    return std::nullopt;
}

bool VideoRecorder::Finish(std::string& /*error*/) {
    return true;
}

}  // namespace hosts
