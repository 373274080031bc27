// Drawing the machine's picture into the window: SDL's renderer on a GPU, or the CPU path.
#include "frontends/window/present.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "frontends/window/canvas.h"
#include "screen/picture_fit.h"
#include "screen/screen_drawer.h"

namespace hosts {

namespace {

Colours MapColours(const IndexedImage& image, const SDL_PixelFormat* format) {
    Colours colours{};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        colours[i] =
            SDL_MapRGB(format, image.rgb[i * 3], image.rgb[i * 3 + 1], image.rgb[i * 3 + 2]);
    }
    return colours;
}

// The CPU path, for software rasterisers (a virtual X server, a machine without a GPU), where a
// renderer would copy and scale the whole window every frame. It draws into memory the display
// reads (X11 shared memory) and hands the display only what changed.
class CanvasPresenter : public Presenter {
  public:
    CanvasPresenter(std::unique_ptr<Canvas> canvas, Aspect aspect)
        : canvas_(std::move(canvas)), drawer_(aspect) {}

    void Invalidate() override {
        canvas_->Invalidate();
        full_ = true;
    }
    bool NeedsRedraw() const override { return full_; }

    void Draw(const IndexedImage& image, const ScreenDamage& damage) override {
        bool lost = false;
        if (!canvas_->Begin(lost)) return;
        const SDL_PixelFormat* format = canvas_->Format();
        const PixelTarget target{
            canvas_->Pixels(), canvas_->Pitch(), canvas_->Width(), canvas_->Height(),
            PixelLayout{format->Rshift, format->Gshift, format->Bshift, format->Amask}};
        const Rect changed = drawer_.Draw(image, damage.all, damage.runs, target, full_ || lost);
        // Everything that changed goes to the display as one rectangle: each rectangle is a
        // request to the display server, while the server's copying costs us nothing.
        rects_.clear();
        if (changed.w > 0 && changed.h > 0) {
            rects_.push_back({changed.x, changed.y, changed.w, changed.h});
        }
        canvas_->Show(rects_, changed == Rect{0, 0, target.width, target.height});
        full_ = false;
    }

  private:
    std::unique_ptr<Canvas> canvas_;
    ScreenDrawer drawer_;
    std::vector<SDL_Rect> rects_;
    bool full_ = true;
};

// The GPU path, through SDL's renderer: the screen goes into a texture, which is drawn with
// nearest neighbour into a render target at whole factors, which is drawn smoothly into the
// picture area.
class RendererPresenter : public Presenter {
  public:
    RendererPresenter(SDL_Renderer* renderer, Aspect aspect)
        : renderer_(renderer), aspect_(aspect) {}
    ~RendererPresenter() override {
        if (upscaled_ != nullptr) SDL_DestroyTexture(upscaled_);
        if (source_ != nullptr) SDL_DestroyTexture(source_);
        SDL_DestroyRenderer(renderer_);
    }

    void Invalidate() override { full_ = true; }
    bool NeedsRedraw() const override { return full_; }

    void Draw(const IndexedImage& image, const ScreenDamage& /*damage*/) override {
        if (!Texture(source_, SDL_TEXTUREACCESS_STREAMING, image.width, image.height,
                     SDL_ScaleModeNearest)) {
            return;
        }
        void* pixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(source_, nullptr, &pixels, &pitch) != 0) return;
        // A locked texture need not hold what it held before: every row is written.
        SDL_PixelFormat* format = SDL_AllocFormat(SDL_PIXELFORMAT_XRGB8888);
        if (format != nullptr) {
            const Colours colours = MapColours(image, format);
            for (int y = 0; y < image.height; ++y) {
                UpscaleRow(image, colours, 1, 1, y, 0, image.width, static_cast<Uint8*>(pixels),
                           pitch);
            }
            SDL_FreeFormat(format);
        }
        SDL_UnlockTexture(source_);
        int width = 0, height = 0;
        SDL_GetRendererOutputSize(renderer_, &width, &height);
        const PictureFit fit = FitPicture(width, height, image.width, image.height, aspect_);
        SDL_Texture* picture = source_;
        if (SDL_RenderTargetSupported(renderer_) &&
            Texture(upscaled_, SDL_TEXTUREACCESS_TARGET, image.width * fit.factorX,
                    image.height * fit.factorY, SDL_ScaleModeLinear) &&
            SDL_SetRenderTarget(renderer_, upscaled_) == 0) {
            SDL_RenderCopy(renderer_, source_, nullptr, nullptr);
            SDL_SetRenderTarget(renderer_, nullptr);
            picture = upscaled_;
        }
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        const SDL_Rect area{fit.area.x, fit.area.y, fit.area.w, fit.area.h};
        SDL_RenderCopy(renderer_, picture, nullptr, &area);
        SDL_RenderPresent(renderer_);
        full_ = false;
    }

  private:
    bool Texture(SDL_Texture*& texture, int access, int width, int height, SDL_ScaleMode mode) {
        int w = 0, h = 0;
        if (texture != nullptr && SDL_QueryTexture(texture, nullptr, nullptr, &w, &h) == 0 &&
            w == width && h == height) {
            return true;
        }
        if (texture != nullptr) SDL_DestroyTexture(texture);
        texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_XRGB8888, access, width, height);
        if (texture == nullptr) return false;
        SDL_SetTextureScaleMode(texture, mode);
        return true;
    }

    SDL_Renderer* renderer_;
    Aspect aspect_;
    SDL_Texture* source_ = nullptr;
    SDL_Texture* upscaled_ = nullptr;
    bool full_ = true;
};

// Whether a GPU can be there at all. Without one, OpenGL is a software rasteriser that costs
// far more CPU than our own scaling, and starting it alone costs a tenth of a second.
bool MayHaveGpu() {
#ifdef __linux__
    std::error_code code;
    for (const char* node : {"/dev/dri", "/dev/nvidia0", "/dev/nvidiactl"}) {
        if (std::filesystem::exists(node, code)) return true;
    }
    return false;
#else
    return true;
#endif
}

// A renderer that runs on the CPU after all: SDL's own software renderer, or OpenGL through a
// software rasteriser (llvmpipe, softpipe, swrast).
bool RunsOnCpu(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0) return true;
    if ((info.flags & SDL_RENDERER_SOFTWARE) != 0) return true;
    if (info.name == nullptr || std::string_view(info.name).substr(0, 6) != "opengl") return false;
    using GetString = const unsigned char* (*)(unsigned);
    const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    constexpr unsigned kGlRenderer = 0x1F01;
    const unsigned char* name = getString != nullptr ? getString(kGlRenderer) : nullptr;
    if (name == nullptr) return false;
    const std::string_view text(reinterpret_cast<const char*>(name));
    for (const std::string_view soft : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"}) {
        if (text.find(soft) != std::string_view::npos) return true;
    }
    return false;
}

}  // namespace

bool EnvironmentSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

std::unique_ptr<Presenter> MakePresenter(SDL_Window*& window,
                                         const std::function<SDL_Window*()>& create, Aspect aspect,
                                         std::string& error) {
    // SDL_RENDER_DRIVER names a renderer to use whatever it is; otherwise a renderer is used only
    // where it runs on a GPU.
    const bool chosen = EnvironmentSet("SDL_RENDER_DRIVER");
    if (chosen || MayHaveGpu()) {
        SDL_DisplayMode mode{};
        const bool fast =
            SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(window), &mode) == 0 &&
            mode.refresh_rate >= 70;
        // Vsync only where the display keeps up with the retrace; a 60 Hz vsync would slow the
        // intro down.
        Uint32 rendererFlags = fast ? Uint32{SDL_RENDERER_PRESENTVSYNC} : 0U;
        if (!chosen) rendererFlags |= SDL_RENDERER_ACCELERATED;
        SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, rendererFlags);
        if (renderer != nullptr && (chosen || !RunsOnCpu(renderer))) {
            return std::make_unique<RendererPresenter>(renderer, aspect);
        }
        // A window that has had an OpenGL renderer is not given to the surface path.
        if (renderer != nullptr) SDL_DestroyRenderer(renderer);
        SDL_DestroyWindow(window);
        window = create();
        if (window == nullptr) {
            error = std::string("cannot open a window: ") + SDL_GetError();
            return nullptr;
        }
    }
    std::unique_ptr<Canvas> canvas = MakeX11Canvas(window);
    if (!canvas) canvas = MakeSurfaceCanvas(window);
    return std::make_unique<CanvasPresenter>(std::move(canvas), aspect);
}

}  // namespace hosts
