// SDL's window surface as the CPU path's canvas.
#include "frontends/window/canvas.h"

namespace hosts {

namespace {

struct SurfaceFree {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceFree>;

// SDL presents the surface with one round trip to the display a frame (it waits for the server
// to have copied it).
class SurfaceCanvas : public Canvas {
  public:
    explicit SurfaceCanvas(SDL_Window* window) : window_(window) {}

    bool Begin(bool& lost) override {
        lost = false;
        if (surface_ == nullptr) {
            surface_ = SDL_GetWindowSurface(window_);
            if (surface_ == nullptr) return false;
            lost = true;
            // Not 32 bits a pixel of 8-bit channels (a 16-bit display, 10-bit channels): draw
            // into a 32-bit copy and convert.
            shadow_.reset();
            const SDL_PixelFormat* format = surface_->format;
            if (format->BytesPerPixel != 4 || format->Rloss != 0 || format->Gloss != 0 ||
                format->Bloss != 0) {
                shadow_.reset(SDL_CreateRGBSurfaceWithFormat(0, surface_->w, surface_->h, 32,
                                                             SDL_PIXELFORMAT_XRGB8888));
                if (!shadow_) {
                    surface_ = nullptr;
                    return false;
                }
            }
        }
        if (SDL_MUSTLOCK(Target()) && SDL_LockSurface(Target()) != 0) return false;
        return true;
    }
    Uint8* Pixels() override { return static_cast<Uint8*>(Target()->pixels); }
    int Pitch() const override { return Target()->pitch; }
    int Width() const override { return Target()->w; }
    int Height() const override { return Target()->h; }
    const SDL_PixelFormat* Format() const override { return Target()->format; }

    void Show(const std::vector<SDL_Rect>& rects, bool all) override {
        if (SDL_MUSTLOCK(Target())) SDL_UnlockSurface(Target());
        if (shadow_) {
            if (all) {
                SDL_BlitSurface(shadow_.get(), nullptr, surface_, nullptr);
            } else {
                for (SDL_Rect rect : rects) SDL_BlitSurface(shadow_.get(), &rect, surface_, &rect);
            }
        }
        if (all) {
            SDL_UpdateWindowSurface(window_);
        } else if (!rects.empty()) {
            SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
        }
    }

    void Invalidate() override { surface_ = nullptr; }  // a resize invalidates the surface

  private:
    SDL_Surface* Target() const { return shadow_ ? shadow_.get() : surface_; }

    SDL_Window* window_;
    SDL_Surface* surface_ = nullptr;
    SurfacePtr shadow_;
};

}  // namespace

std::unique_ptr<Canvas> MakeSurfaceCanvas(SDL_Window* window) {
    return std::make_unique<SurfaceCanvas>(window);
}

#if !ZUV_HAVE_X11_SHM
std::unique_ptr<Canvas> MakeX11Canvas(SDL_Window* /*window*/) {
    return nullptr;
}
#endif

}  // namespace hosts
