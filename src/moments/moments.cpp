// The intro's moments as its trace shows them.
#include "moments/moments.h"

#include <variant>

#include "platform/video.h"
#include "scenes/captions.h"
#include "scenes/scene_one.h"
#include "scenes/scene_two.h"

namespace moments {

namespace {

// The music driver's entries that start and stop the tune (music/driver.cpp's StartTune and
// StopTune call them).
constexpr int kStartTuneEntry = 3;
constexpr int kStopTuneEntry = 4;

}  // namespace

const std::uint64_t kSceneOneFrames =
    static_cast<std::uint64_t>(scenes::kCaptionSlots) * scenes::kCaptionPeriod;
const std::uint64_t kSceneTwoFrames = scenes::kPathPoints;

const char* KindName(MomentKind kind) {
    switch (kind) {
        case MomentKind::kGraphics:
            return "graphics";
        case MomentKind::kTune:
            return "tune";
        case MomentKind::kCaptions:
            return "captions";
        case MomentKind::kStop:
            return "stop";
        case MomentKind::kText:
            return "text";
        case MomentKind::kEnd:
            return "end";
    }
    return "";
}

std::span<const Moment> MomentReader::Read(const platform::TraceEvent& event) {
    std::size_t made = 0;
    const auto make = [&](MomentKind kind, std::uint64_t retrace, int a = 0, int b = 0) {
        made_[made++] = Moment{kind, retrace, a, b};
    };
    if (const auto* mode = std::get_if<platform::ModeEvent>(&event.what)) {
        make(mode->mode == platform::kModeGraphics ? MomentKind::kGraphics : MomentKind::kText,
             event.retrace);
    } else if (const auto* call = std::get_if<platform::DriverCallEvent>(&event.what)) {
        if (call->gate && !call->carry && call->entry == kStartTuneEntry) {
            make(MomentKind::kTune, event.retrace, tunes_);
            // Scene one's first frame runs as its tune starts and is shown at the next retrace,
            // with the first caption's wipe; then a caption every period.
            if (tunes_ == 0) {
                make(MomentKind::kCaptions, event.retrace + 1, scenes::kCaptionPeriod,
                     scenes::kCaptionSlots);
            }
            ++tunes_;
        } else if (call->gate && !call->carry && call->entry == kStopTuneEntry) {
            make(MomentKind::kStop, event.retrace);
        }
    } else if (std::holds_alternative<platform::HaltEvent>(event.what)) {
        make(MomentKind::kEnd, event.retrace);
    }
    return std::span<const Moment>(made_.data(), made);
}

}  // namespace moments
