// What only an X server can tell the window: whether a window manager runs, and whether another
// client destroyed our window.
#pragma once

#include <SDL.h>

namespace hosts {

// Watches `window` on X11: errors the server reports about it once it is gone (BadWindow,
// BadDrawable) end nothing but are noted, so that the run can end as if it had been closed.
// Elsewhere, or without X11 support, nothing.
void WatchX11Window(SDL_Window* window);
// True once the watched window was destroyed from outside: the server said so (`event`, one of
// SDL's system events, which watching turns on), or refused a request for it.
bool X11WindowGone(const SDL_Event* event = nullptr);
// SDL_DestroyWindow, and on X11 the server's answer to it while the watch still stands: the
// requests that take down a window destroyed from outside fail, and that is no error.
void DestroyWindow(SDL_Window* window);
// Whether a window manager acts on the window's requests (full screen): true where it cannot be
// told, or off X11.
bool HasWindowManager(SDL_Window* window);

}  // namespace hosts
