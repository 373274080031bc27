// Whether the display has input for the window, asked without a round trip to the display server.
#include "hosts/window_input.h"

#include <SDL_syswm.h>
#include <poll.h>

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

bool DisplayInput::MayBeWaiting() const {
#if defined(SDL_VIDEO_DRIVER_X11)
    if (display_ == nullptr) return true;
    // Events that Xlib read along with a reply (the present's XSync) wait in its own queue.
    if (QLength(static_cast<Display*>(display_)) > 0) return true;
    pollfd connection{fd_, POLLIN, 0};
    return ::poll(&connection, 1, 0) != 0;
#else
    return true;
#endif
}

}  // namespace hosts
