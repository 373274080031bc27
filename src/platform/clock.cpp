// Machine time: waits move it on, and every retrace passed is shown by the host.
#include "platform/clock.h"

#include "platform/machine.h"

namespace platform {

// Moves machine time forward in steps that end on each retrace, so the host hears of the elapsed
// span before the retrace that closes it. Delay and WaitRetrace both end up in this loop.
void Clock::AdvanceTo(Host& host, std::uint64_t toUs) {
    while (toUs >= RetraceTimeUs(retraces_ + 1)) {
        const std::uint64_t at = RetraceTimeUs(retraces_ + 1);
        host.TimePassed(nowUs_, at);
        nowUs_ = at;
        ++retraces_;
        host.Retrace(retraces_);
    }
    // Covers the rest after the last retrace: from 0 to 20000 us, retrace 1 falls at 14268,
    // leaving 14268 to 20000.
    if (toUs > nowUs_) {
        host.TimePassed(nowUs_, toUs);
        nowUs_ = toUs;
    }
}

void Delay(std::uint32_t ms) {
    Machine& m = Machine::Current();
    m.Trace(WaitEvent{ms});
    m.clock.AdvanceTo(m.host, m.clock.NowUs() + std::uint64_t{ms} * 1000U);
}

void WaitRetrace() {
    Machine& m = Machine::Current();
    if (m.clock.paced) {
        m.clock.AdvanceToNextRetrace(m.host);
    } else {
        const std::uint64_t to = m.host.UnpacedFrame(m.clock.NowUs());
        m.clock.AdvanceTo(m.host, to);
    }
}

std::uint64_t TimeOfDayUs() {
    const Machine& m = Machine::Current();
    constexpr std::uint64_t kDayUs = 86'400'000'000ULL;
    return (m.clock.startTimeOfDayUs + m.clock.NowUs()) % kDayUs;
}

}  // namespace platform
