// Where the window's CPU drawing path draws: 32-bit pixels of 8-bit channels that the display
// shows on request.
#pragma once

#include <SDL.h>

#include <memory>
#include <vector>

namespace hosts {

// A picture of the window's size in memory the display can read. Between Begin and Show the caller
// draws into Pixels(); Show hands the display the rectangles that changed.
class Canvas {
  public:
    virtual ~Canvas() = default;
    // Makes the pixels ready to draw into; false when there are none to be had. `lost` is set when
    // they no longer hold what was drawn before (new, or the window was resized): then everything
    // is to be drawn.
    virtual bool Begin(bool& lost) = 0;
    virtual Uint8* Pixels() = 0;
    virtual int Pitch() const = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual const SDL_PixelFormat* Format() const = 0;
    // Shows the rectangles, or the whole window when `all`.
    virtual void Show(const std::vector<SDL_Rect>& rects, bool all) = 0;
    // The window changed size: the next Begin makes new pixels.
    virtual void Invalidate() = 0;
};

// SDL's window surface, through a 32-bit copy where the display's surface has another depth.
std::unique_ptr<Canvas> MakeSurfaceCanvas(SDL_Window* window);

// The X server's shared memory, shown without waiting for the server between frames; nullptr
// where the window is not on X11, the server has no MIT-SHM (a remote display), or its pixels are
// not 32-bit XRGB.
std::unique_ptr<Canvas> MakeX11Canvas(SDL_Window* window);

}  // namespace hosts
