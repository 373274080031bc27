// Drawing the machine's picture into the window: through SDL's renderer where it runs on a GPU,
// or on the CPU into memory the display reads, only what changed.
#pragma once

#include <SDL.h>

#include <functional>
#include <memory>
#include <string>

#include "screen/screen.h"
#include "session/options.h"

namespace hosts {

class Presenter {
  public:
    virtual ~Presenter() = default;
    // Draws `image` with what changed since the last call.
    virtual void Draw(const IndexedImage& image, const ScreenDamage& damage) = 0;
    // The window changed size or lost its contents: the next Draw draws everything.
    virtual void Invalidate() = 0;
    virtual bool NeedsRedraw() const = 0;
};

// The presenter for `window`: SDL's renderer where it runs on a GPU (or SDL_RENDER_DRIVER names
// one), otherwise the CPU path into X11 shared memory or SDL's window surface. A window that has
// had an OpenGL renderer is not given to the CPU path: `window` is then made anew with `create`.
// Null with a message when no window can be had.
std::unique_ptr<Presenter> MakePresenter(SDL_Window*& window,
                                         const std::function<SDL_Window*()>& create, Aspect aspect,
                                         std::string& error);

bool EnvironmentSet(const char* name);

}  // namespace hosts
