// The headless frontend: a virtual clock that only the machine's waits move; the sound is made as
// machine time passes, and heard by nobody. Nothing sleeps; the same options give the same run.
#pragma once

#include <cstdint>

#include "session/session.h"

namespace hosts {

class HeadlessFrontend : public Frontend {
  public:
    void Started(Session& session, platform::Machine& machine) override;
    bool Pass(std::uint64_t fromUs, std::uint64_t toUs,
              std::span<const std::int16_t> sound) override;
    // An unpaced frame takes the machine time --frame-us gives it, as it took time on the PC.
    std::uint64_t UnpacedFrameEnd(std::uint64_t nowUs) override;

  private:
    Session* session_ = nullptr;
};

}  // namespace hosts
