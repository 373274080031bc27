// Keys pressed by script at retrace numbers, and the automatic script that shows the whole intro.
#include "hosts/script.h"

#include <utility>
#include <variant>

#include "platform/video.h"
#include "scenes/captions.h"
#include "scenes/scene_one.h"
#include "scenes/scene_two.h"

namespace hosts {

namespace {

// Enter once the last caption ("Press key", wiped in from frame 3200 over 40 frames) has stood as
// long as the intro lets it: the caption event after it (frame 3300) wipes the caption rows black,
// so the key ends the frames with frame 3299 (the frame loop runs until the key waiting after a
// frame's retrace), and the caption fades out as it goes. Enter once scene two has flown its path
// once.
constexpr std::uint64_t kAutoSceneOneFrames =
    static_cast<std::uint64_t>(scenes::kCaptionSlots) * scenes::kCaptionPeriod;
constexpr std::uint64_t kAutoSceneTwoFrames = scenes::kPathPoints;
constexpr platform::Key kEnter{13, 0x1C};

enum Phase {
    kWaitForGraphics = 0,
    kSceneOne = 1,
    kSceneTwo = 2,
    kDone = 3,
    kWaitForFirstRead = 10,  // scene one's key is pressed; scene two starts once it is read
};

}  // namespace

KeyScript::KeyScript(std::vector<ScriptedKey> keys, bool automatic)
    : keys_(std::move(keys)), automatic_(automatic) {}

void KeyScript::Tick(platform::Keyboard& keyboard, std::uint64_t tick) {
    while (next_ < keys_.size() && keys_[next_].retrace <= tick) {
        const platform::NamedKey& key = keys_[next_].key;
        if (key.ctrlBreak) {
            keyboard.PressCtrlBreak();
        } else {
            keyboard.Press(key.key);
        }
        ++next_;
    }
    if (!automatic_ || (phase_ != kSceneOne && phase_ != kSceneTwo)) return;
    ++frames_;
    const std::uint64_t due = phase_ == kSceneOne ? kAutoSceneOneFrames : kAutoSceneTwoFrames;
    if (frames_ == due) {
        keyboard.Press(kEnter);
        phase_ = phase_ == kSceneOne ? kWaitForFirstRead : kDone;
    }
}

void KeyScript::Trace(const platform::TraceEvent& event) {
    if (!automatic_) return;
    const auto* mode = std::get_if<platform::ModeEvent>(&event.what);
    if (phase_ == kWaitForGraphics && mode != nullptr && mode->mode == platform::kModeGraphics) {
        phase_ = kSceneOne;
        frames_ = 0;
    } else if (phase_ == kWaitForFirstRead &&
               std::holds_alternative<platform::KeyReadEvent>(event.what)) {
        phase_ = kSceneTwo;
        frames_ = 0;
    } else if (phase_ == kSceneOne || phase_ == kSceneTwo) {
        // A scene's frames trace nothing; its set-up does (its tune, its palette, the start),
        // and reading its files takes the disk's time: the frames count from its last event.
        frames_ = 0;
    }
}

}  // namespace hosts
