// The headless frontend: a virtual clock that only the machine's waits move, and the sound
// rendered as machine time passes.
#include "hosts/headless.h"

namespace hosts {

namespace {

std::uint64_t SampleAt(std::uint64_t us) {
    return us * platform::kAudioRateHz / 1'000'000ULL;
}

}  // namespace

void HeadlessFrontend::Started(Session& session, platform::Machine& /*machine*/) {
    session_ = &session;
}

bool HeadlessFrontend::Pass(std::uint64_t fromUs, std::uint64_t toUs) {
    const std::uint64_t frames = SampleAt(toUs) - SampleAt(fromUs);
    if (frames == 0 || session_ == nullptr) return true;
    // The player renders even when nothing is recorded: the levels move with its sound.
    samples_.assign(frames * 2, 0);
    if (source_ != nullptr) source_->Render(samples_.data(), frames);
    session_->Sound(samples_.data(), frames);
    return true;
}

std::uint64_t HeadlessFrontend::UnpacedFrameEnd(std::uint64_t nowUs) {
    return nowUs + (session_ != nullptr ? session_->options().frameUs : 0);
}

}  // namespace hosts
