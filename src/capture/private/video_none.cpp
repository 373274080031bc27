// The web build's video writer: there are no encoders in this build, so a video is refused
// before the run starts (--record DIR/ and --sound still record).
#include "capture/private/video_sink.h"

namespace hosts {

std::unique_ptr<VideoSink> MakeVideoSink(std::string& error) {
    error = "this build records no video (--record DIR/ records a PNG per retrace and the sound)";
    return nullptr;
}

}  // namespace hosts
