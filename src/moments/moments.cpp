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
constexpr auto kCaptionPeriod = static_cast<std::uint64_t>(scenes::kCaptionPeriod);

// Whether `text` shows nothing (the blank caption slots hold one space).
bool Blank(std::string_view text) {
    return text.find_first_not_of(' ') == std::string_view::npos;
}

// `text` without the line ends it starts or ends with.
std::string_view LineOf(std::string_view text) {
    const std::size_t first = text.find_first_not_of("\r\n");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of("\r\n") - first + 1);
}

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
        case MomentKind::kCaption:
            return "caption";
        case MomentKind::kLine:
            return "line";
    }
    return "";
}

std::span<const Moment> MomentReader::Read(const platform::TraceEvent& event) {
    std::size_t made = 0;
    const auto make = [&](MomentKind kind, std::uint64_t retrace, int a = 0, int b = 0,
                          std::string_view text = {}) {
        made_[made++] = Moment{kind, retrace, a, b, text};
    };
    if (const auto* mode = std::get_if<platform::ModeEvent>(&event.what)) {
        textScreen_ = mode->mode != platform::kModeGraphics;
        make(textScreen_ ? MomentKind::kText : MomentKind::kGraphics, event.retrace);
    } else if (const auto* call = std::get_if<platform::DriverCallEvent>(&event.what)) {
        if (call->gate && !call->carry && call->entry == kStartTuneEntry) {
            make(MomentKind::kTune, event.retrace, tunes_);
            // Scene one's first frame runs as its tune starts and is shown at the next retrace,
            // with the first caption's wipe; then a caption every period.
            if (tunes_ == 0) {
                make(MomentKind::kCaptions, event.retrace + 1, scenes::kCaptionPeriod,
                     scenes::kCaptionSlots);
                captioning_ = true;
                firstCaption_ = event.retrace + 1;
            }
            ++tunes_;
        } else if (call->gate && !call->carry && call->entry == kStopTuneEntry) {
            make(MomentKind::kStop, event.retrace);
            captioning_ = false;
        }
    } else if (const auto* text = std::get_if<platform::ConsoleEvent>(&event.what)) {
        // What DOS writes on the graphics screen (a Ctrl-Break's "^C") lands in colours the
        // scene's fade has made black: only the text screen shows what is written.
        const std::string_view line = LineOf(text->text);
        if (textScreen_ && !Blank(line)) make(MomentKind::kLine, event.retrace, 0, 0, line);
    } else if (std::holds_alternative<platform::HaltEvent>(event.what)) {
        make(MomentKind::kEnd, event.retrace);
        captioning_ = false;
    }
    return std::span<const Moment>(made_.data(), made);
}

std::span<const Moment> MomentReader::Retrace(std::uint64_t number) {
    if (!paced_ || !captioning_ || number < firstCaption_ ||
        (number - firstCaption_) % kCaptionPeriod != 0) {
        return {};
    }
    // The frame shown at this retrace ran a caption event: the caption number goes up by one (an
    // 8-bit count, so after 255 the table's slots come round again) and its words are drawn into
    // the back buffer, from which the wipe brings them onto the screen.
    const std::uint64_t events = (number - firstCaption_) / kCaptionPeriod + 1;
    const auto index = static_cast<std::uint8_t>(events % 256U);
    const std::string_view words = scenes::CaptionText(index);
    if (Blank(words)) return {};
    made_[0] = Moment{MomentKind::kCaption, number, index, 0, words};
    return std::span<const Moment>(made_.data(), 1);
}

}  // namespace moments
