// What only an X server can tell the window: a window manager, and a window destroyed from outside.
#include "frontends/window/x11.h"

#if ZUV_HAVE_X11_SHM

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <atomic>

namespace hosts {

namespace {

std::atomic<unsigned long> watchedWindow{0};
std::atomic<bool> windowGone{false};
XErrorHandler previousHandler = nullptr;

// Xlib's own handler ends the program on any error; one that says our window is gone means that
// another client destroyed it, which the run takes as the window closed.
int OnXError(Display* display, XErrorEvent* error) {
    const bool gone = error->error_code == BadWindow || error->error_code == BadDrawable;
    if (gone && error->resourceid == watchedWindow.load()) {
        windowGone.store(true);
        return 0;
    }
    return previousHandler != nullptr ? previousHandler(display, error) : 0;
}

bool X11Of(SDL_Window* window, Display*& display, Window& xwindow) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
        info.subsystem != SDL_SYSWM_X11) {
        return false;
    }
    display = info.info.x11.display;
    xwindow = info.info.x11.window;
    return true;
}

}  // namespace

void WatchX11Window(SDL_Window* window) {
    Display* display = nullptr;
    Window xwindow = 0;
    if (!X11Of(window, display, xwindow)) return;
    watchedWindow.store(xwindow);
    windowGone.store(false);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    const XErrorHandler previous = XSetErrorHandler(OnXError);
    if (previous != OnXError) previousHandler = previous;
}

bool X11WindowGone(const SDL_Event* event) {
    if (event != nullptr && event->type == SDL_SYSWMEVENT && event->syswm.msg != nullptr &&
        event->syswm.msg->subsystem == SDL_SYSWM_X11) {
        const XEvent& x = event->syswm.msg->msg.x11.event;
        if (x.type == DestroyNotify && x.xdestroywindow.window == watchedWindow.load()) {
            windowGone.store(true);
        }
    }
    return windowGone.load();
}

void DestroyWindow(SDL_Window* window) {
    Display* display = nullptr;
    Window xwindow = 0;
    const bool x11 = X11Of(window, display, xwindow);
    SDL_DestroyWindow(window);
    if (x11 && windowGone.load()) XSync(display, False);
}

bool HasWindowManager(SDL_Window* window) {
    Display* display = nullptr;
    Window xwindow = 0;
    if (!X11Of(window, display, xwindow)) return true;
    // A window manager that follows the freedesktop.org conventions names its check window on the
    // root window.
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const int got = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                                       XA_WINDOW, &type, &format, &items, &after, &data);
    const bool found = got == Success && type == XA_WINDOW && items == 1;
    if (data != nullptr) XFree(data);
    return found;
}

}  // namespace hosts

#else

namespace hosts {

void WatchX11Window(SDL_Window* /*window*/) {}
bool X11WindowGone(const SDL_Event* /*event*/) {
    return false;
}
void DestroyWindow(SDL_Window* window) {
    SDL_DestroyWindow(window);
}
bool HasWindowManager(SDL_Window* /*window*/) {
    return true;
}

}  // namespace hosts

#endif
