// Whether the display has input for the window, and sleeps that end when it has.
#include "frontends/window/input.h"

#include <SDL_syswm.h>
#include <poll.h>

#include <cerrno>
#include <ctime>
#include <thread>

namespace hosts {

DisplayInput::DisplayInput(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window != nullptr && SDL_GetWindowWMInfo(window, &info) == SDL_TRUE &&
        info.subsystem == SDL_SYSWM_X11) {
        display_ = info.info.x11.display;
        fd_ = ConnectionNumber(info.info.x11.display);
    }
#else
    (void)window;
#endif
}

bool DisplayInput::MayBeWaiting(Clock::time_point now) const {
    // Input that comes after the sleep is found by the next sleep, or by the present, which looks
    // before it writes: within a retrace either way.
    const bool quiet = now < quietUntil_;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (display_ == nullptr) return true;
    // Events that Xlib read along with something else (a reply, a flush) wait in its own queue.
    if (QLength(static_cast<Display*>(display_)) > 0) return true;
    if (quiet) return false;
    pollfd connection{fd_, POLLIN, 0};
    return ::poll(&connection, 1, 0) != 0;
#else
    (void)quiet;
    return true;
#endif
}

bool DisplayInput::SleepUntil(Clock::time_point until) {
    quietUntil_ = {};
    if (fd_ < 0) {
        std::this_thread::sleep_until(until);
        return false;
    }
    for (;;) {
        const auto left = until - Clock::now();
        if (left <= Clock::duration::zero()) break;
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        const timespec timeout{static_cast<std::time_t>(ns / 1'000'000'000),
                               static_cast<long>(ns % 1'000'000'000)};
        pollfd connection{fd_, POLLIN, 0};
        const int ready = ::ppoll(&connection, 1, &timeout, nullptr);
        if (ready > 0) return true;
        if (ready == 0) break;  // a timeout never ends early: no need to read the clock again
        if (errno != EINTR) {
            std::this_thread::sleep_until(until);  // not to be asked: sleep as without it
            return false;
        }
    }
    quietUntil_ = until + kQuietFor;
    return false;
}

}  // namespace hosts
