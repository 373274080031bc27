// The video writer of the web build's program for node: it has no encoders, so a video is refused
// before the run starts (--record DIR/ and --sound still record). The page's program has the
// page's encoders (capture's UseVideoEncoders, src/frontends/web/page_video.cpp).
#include "capture/private/video_sink.h"

namespace hosts {

std::unique_ptr<VideoSink> MakeVideoSink(std::string& error) {
    error = "this build records no video (--record DIR/ records a PNG per retrace and the sound)";
    return nullptr;
}

}  // namespace hosts
