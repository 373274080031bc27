// The keys a run presses: a script's and the automatic script's.
#include "session/key_script.h"

#include <algorithm>
#include <utility>
#include <variant>

#include "moments/moments.h"

namespace hosts {

namespace {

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

void KeyScript::Due(std::uint64_t tick, std::vector<platform::NamedKey>& due) {
    while (next_ < keys_.size() && keys_[next_].retrace <= tick) {
        due.push_back(keys_[next_].key);
        ++next_;
    }
    if (!automatic_ || (phase_ != kSceneOne && phase_ != kSceneTwo)) return;
    ++frames_;
    const std::uint64_t frames =
        phase_ == kSceneOne ? moments::kSceneOneFrames : moments::kSceneTwoFrames;
    if (frames_ == frames) {
        due.push_back(platform::NamedKey{kEnter, false});
        phase_ = phase_ == kSceneOne ? kWaitForFirstRead : kDone;
    }
}

void KeyScript::Follow(const platform::TraceEvent& event, std::span<const moments::Moment> made) {
    if (!automatic_) return;
    const bool graphics = std::any_of(made.begin(), made.end(), [](const auto& moment) {
        return moment.kind == moments::MomentKind::kGraphics;
    });
    if (phase_ == kWaitForGraphics && graphics) {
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
