// Whether the display has input for the window, and sleeps that end when it has.
#pragma once

#include <SDL.h>

#include <chrono>

#include "platform/clock.h"

namespace hosts {

// Pumping SDL's events costs a read from the display server's connection every time; at 70 a
// second that is a good part of the window's CPU time. This tells when nothing can be waiting.
class DisplayInput {
  public:
    using Clock = std::chrono::steady_clock;

    explicit DisplayInput(SDL_Window* window);
    // False only when nothing is waiting for sure (X11: Xlib's queue is empty and the
    // connection has nothing to read); true on systems it cannot ask.
    bool MayBeWaiting(Clock::time_point now) const;
    // Sleeps until `until`, or less when the display has input for the window first (true then).
    // For a retrace after a sleep to the end MayBeWaiting asks the system nothing: the sleep was
    // the question, one system call where there would be two or three.
    bool SleepUntil(Clock::time_point until);

  private:
    void* display_ = nullptr;
    int fd_ = -1;
    static constexpr std::chrono::microseconds kQuietFor{platform::RetraceTimeUs(1)};
    Clock::time_point quietUntil_{};  // nothing came during the sleep that ended a while before
};

}  // namespace hosts
