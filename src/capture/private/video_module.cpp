// The video module's entry: the libav* writer, which is the recorder's VideoSink.
#include "capture/private/video.h"

extern "C" __attribute__((visibility("default"))) hosts::VideoSink* zuv_make_video_sink(
    hosts::VideoTimeLeft timeLeft) {
    hosts::SetVideoTimeLeft(timeLeft);
    return new hosts::VideoRecorder();
}
