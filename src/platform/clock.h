// Machine time, the vertical retrace and the waits that move time on.
#pragma once

#include <cstdint>

namespace platform {

class Host;

// Retraces come 70.086 times a second in both video modes; retrace n falls at n * 1e9 / 70086 us.
constexpr std::uint64_t kRetraceRateMilliHz = 70086;
constexpr std::uint64_t RetraceTimeUs(std::uint64_t n) {
    return n * 1'000'000'000ULL / kRetraceRateMilliHz;
}

class Clock {
  public:
    std::uint64_t NowUs() const { return nowUs_; }
    std::uint64_t Retraces() const { return retraces_; }

    // Moves machine time forward to `toUs`, reporting every retrace passed on the way to the host.
    void AdvanceTo(Host& host, std::uint64_t toUs);
    // Moves machine time to the next retrace.
    void AdvanceToNextRetrace(Host& host) { AdvanceTo(host, RetraceTimeUs(retraces_ + 1)); }

    bool paced = true;                   // false: waits for the retrace return at once (--unpaced)
    std::uint64_t startTimeOfDayUs = 0;  // wall-clock time of day when the machine was switched on

  private:
    std::uint64_t nowUs_ = 0;
    std::uint64_t retraces_ = 0;
};

// The clock services the intro calls.
void Delay(std::uint32_t ms);  // waits exactly `ms` milliseconds of machine time
void WaitRetrace();            // waits for the start of the next vertical retrace
std::uint64_t TimeOfDayUs();   // microseconds since midnight

}  // namespace platform
