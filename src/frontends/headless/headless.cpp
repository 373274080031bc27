// The headless frontend: a virtual clock that only the machine's waits move.
#include "frontends/headless/headless.h"

namespace hosts {

void HeadlessFrontend::Started(Session& session, platform::Machine& /*machine*/) {
    session_ = &session;
}

bool HeadlessFrontend::Pass(std::uint64_t /*fromUs*/, std::uint64_t /*toUs*/,
                            std::span<const std::int16_t> /*sound*/) {
    return true;
}

std::uint64_t HeadlessFrontend::UnpacedFrameEnd(std::uint64_t nowUs) {
    return nowUs + (session_ != nullptr ? session_->options().frameUs : 0);
}

}  // namespace hosts
