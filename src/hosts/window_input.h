// Whether the display has input for the window, asked without a round trip to the display server.
#pragma once

#include <SDL.h>

namespace hosts {

// Pumping SDL's events costs a read from the display server's connection every time; at 70 a
// second that is a good part of the window's CPU time. This tells when nothing can be waiting.
class DisplayInput {
  public:
    explicit DisplayInput(SDL_Window* window);
    // False only when nothing is waiting for sure (X11: Xlib's queue is empty and the
    // connection has nothing to read); true on systems it cannot ask.
    bool MayBeWaiting() const;

  private:
    void* display_ = nullptr;
    int fd_ = -1;
};

}  // namespace hosts
