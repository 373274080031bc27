// Going to another moment of a run: a seek asked, the replay on the way to its target, the
// landing.
#include "session/seeking.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "session/options.h"

namespace hosts {

namespace {

void Say(const std::string& message) {
    std::fprintf(stderr, "zuv-intro: %s\n", message.c_str());
}

}  // namespace

bool Seeking::Ask(std::uint64_t retrace) {
    if (refusal_ != nullptr) {
        if (!refusalSaid_) Say(std::string("no seeking: ") + refusal_);
        refusalSaid_ = true;
        return false;
    }
    if (retrace > kLastMoment) {
        Say(PastLastMoment("a seek to", std::to_string(retrace)));
        return false;
    }
    asked_ = std::max<std::uint64_t>(retrace, 1);
    return true;
}

Seeking::Step Seeking::Take(std::uint64_t at) {
    if (!asked_) return Step::kNone;
    target_ = *asked_;
    asked_.reset();
    if (target_ > at) {
        // Forward: on from here, unpaced and unseen, to the target. A seek back that this one
        // takes the place of still presses the viewer's keys it replays, up to the new target.
        while (viewerKeys_.size() > nextViewerKey_ && viewerKeys_.back().retrace > target_) {
            viewerKeys_.pop_back();
        }
        replaying_ = true;
        return Step::kOn;
    }
    viewerKeys_.clear();
    nextViewerKey_ = 0;
    tail_.clear();
    return Step::kBack;
}

void Seeking::KeepViewerKeys(const std::vector<PressedKey>& pressed) {
    for (const PressedKey& key : pressed) {
        if (key.live && key.retrace <= target_) viewerKeys_.push_back({key.retrace, key.key});
    }
}

void Seeking::Replay(std::uint64_t retrace) {
    replaying_ = true;
    target_ = std::max<std::uint64_t>(retrace, 1);
}

void Seeking::StopAt(std::uint64_t number) {
    target_ = number;
    asked_.reset();
}

void Seeking::ReplayedKeys(std::uint64_t number, std::vector<platform::NamedKey>& due) {
    while (nextViewerKey_ < viewerKeys_.size() && viewerKeys_[nextViewerKey_].retrace <= number) {
        due.push_back(viewerKeys_[nextViewerKey_++].key);
    }
}

void Seeking::Heard(std::span<const std::int16_t> sound, std::uint64_t latencyFrames) {
    const std::size_t keep = static_cast<std::size_t>(latencyFrames) * 2;
    if (keep == 0) return;
    tail_.insert(tail_.end(), sound.begin(), sound.end());
    if (tail_.size() > keep * 4) {
        tail_.erase(tail_.begin(), tail_.end() - static_cast<std::ptrdiff_t>(keep));
    }
}

Landing Seeking::Land(std::uint64_t number, std::uint64_t latencyFrames) {
    replaying_ = false;
    const std::size_t keep = std::min(tail_.size(), static_cast<std::size_t>(latencyFrames) * 2);
    return Landing{number, std::span<const std::int16_t>(tail_).last(keep)};
}

void Seeking::Ended(bool byItself) {
    if (replaying_ && byItself) passedEnd_ = target_;
    replaying_ = false;
}

}  // namespace hosts
