// The window host: the machine's screen in an SDL2 window on the real clock, its keyboard and its
// sound.
#include "hosts/window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>

#include "hosts/png.h"
#include "hosts/run.h"
#include "hosts/signals.h"
#include "hosts/window_canvas.h"
#include "hosts/window_input.h"
#include "hosts/window_keymap.h"
#include "platform/process.h"

namespace hosts {

namespace {

// A machine that falls this far behind the real clock (a stall, a suspended laptop) picks up
// from the present instead of racing to catch up.
constexpr std::chrono::milliseconds kMaxLag{100};
// Room for the title bar and the frame when the default size is fitted to the desktop.
constexpr int kDecorationHeight = 48;
// Events are pumped when the display has input; a full pump this often all the same catches
// anything a check missed (input that arrived between the check and the present's write).
constexpr std::chrono::milliseconds kFullPumpInterval{250};
constexpr int kAudioBufferFrames = 4096;  // about 85 ms: six retraces
constexpr std::size_t kSilentChunkFrames = 1024;
// Without a device the sound is rendered (and dropped) as often as a device would ask for it.
constexpr std::chrono::microseconds kSilentPeriod{1'000'000LL * kAudioBufferFrames /
                                                  platform::kAudioRateHz};
constexpr int kShotWidth = 1600;
constexpr int kShotHeight = 1200;

using Colours = std::array<Uint32, 256>;

std::uint64_t SampleAt(std::uint64_t us) {
    return us * platform::kAudioRateHz / 1'000'000ULL;
}

Colours MapColours(const IndexedImage& image, const SDL_PixelFormat* format) {
    Colours colours{};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        colours[i] =
            SDL_MapRGB(format, image.rgb[i * 3], image.rgb[i * 3 + 1], image.rgb[i * 3 + 2]);
    }
    return colours;
}

// The sharp filter when the whole factors fit exactly: columns [x0, x1) of row `y` become blocks
// of factorX x factorY pixels in a 32-bit picture whose top left corner is `origin`.
void UpscaleRow(const IndexedImage& image, const Colours& colours, int factorX, int factorY, int y,
                int x0, int x1, Uint8* origin, int pitch) {
    const std::uint8_t* in = &image.pixels[static_cast<std::size_t>(y * image.width)];
    Uint8* firstLine = origin + static_cast<std::ptrdiff_t>(y) * factorY * pitch;
    Uint32* out = reinterpret_cast<Uint32*>(firstLine) + x0 * factorX;
    if (factorX == 2 && factorY == 2) {
        // The common case (a 640x400 window), both lines at once: no library call per run.
        Uint32* below = reinterpret_cast<Uint32*>(firstLine + pitch) + x0 * 2;
        for (int x = x0; x < x1; ++x) {
            const Uint32 c = colours[in[x]];
            out[0] = c;
            out[1] = c;
            below[0] = c;
            below[1] = c;
            out += 2;
            below += 2;
        }
        return;
    }
    if (factorX == 1) {
        for (int x = x0; x < x1; ++x) *out++ = colours[in[x]];
    } else if (factorX == 2) {
        for (int x = x0; x < x1; ++x) {
            const Uint32 c = colours[in[x]];
            out[0] = c;
            out[1] = c;
            out += 2;
        }
    } else {
        for (int x = x0; x < x1; ++x) out = std::fill_n(out, factorX, colours[in[x]]);
    }
    const std::size_t bytes = static_cast<std::size_t>(x1 - x0) * factorX * sizeof(Uint32);
    const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(x0) * factorX * 4;
    for (int line = 1; line < factorY; ++line) {
        std::memcpy(firstLine + static_cast<std::ptrdiff_t>(line) * pitch + offset,
                    firstLine + offset, bytes);
    }
}

// Asks for the cache line at `p` before it is written. GCC drops a loop of nothing but
// __builtin_prefetch, and its x86 form reads rather than claims the line: hence the asm.
void PrefetchForWrite(const Uint8* p) {
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetchw %0" : : "m"(*p));  // a no-op on processors without it
#else
    __builtin_prefetch(p, 1);
    asm volatile("" : : "r"(p));
#endif
}

// Asks for the cache lines that the blocks of image row `y`, columns [x0, x1), cover in the
// picture. The changed pixels lie scattered over a megabyte that has left the caches since the
// frame before; asked for all at once, their misses overlap instead of coming one by one.
void PrefetchBlocks(int factorX, int factorY, int y, int x0, int x1, Uint8* origin, int pitch) {
    constexpr std::ptrdiff_t kLine = 64;
    const std::ptrdiff_t first = static_cast<std::ptrdiff_t>(x0) * factorX * 4;
    const std::ptrdiff_t last = static_cast<std::ptrdiff_t>(x1) * factorX * 4;
    for (int line = 0; line < factorY; ++line) {
        const Uint8* row = origin + (static_cast<std::ptrdiff_t>(y) * factorY + line) * pitch;
        for (std::ptrdiff_t at = first; at < last + kLine - 1; at += kLine) {
            PrefetchForWrite(row + std::min(at, last - 1));
        }
    }
}

// Blends two 32-bit pixels of four 8-bit channels, `weight` (0-256) of the second.
Uint32 Blend(Uint32 a, Uint32 b, Uint32 weight) {
    const Uint32 keep = 256 - weight;
    const Uint32 evenChannels = ((a & 0x00FF00FFU) * keep + (b & 0x00FF00FFU) * weight) >> 8;
    const Uint32 oddChannels =
        (((a >> 8) & 0x00FF00FFU) * keep + ((b >> 8) & 0x00FF00FFU) * weight);
    return (evenChannels & 0x00FF00FFU) | (oddChannels & 0xFF00FF00U);
}

// The sharp filter in general: nearest neighbour up to whole factors, then a bilinear fit down to
// the picture area, done in one step. Every output pixel blends the two nearest pixels of the
// upscaled picture along each axis; those lie in one image pixel (no blend) except at the edges of
// the blocks, so the picture stays sharp however the window is sized.
class SharpFit {
  public:
    void Prepare(int imageWidth, int imageHeight, const PictureFit& fit) {
        Taps(fit.area.w, imageWidth, fit.factorX, columns_);
        Taps(fit.area.h, imageHeight, fit.factorY, rows_);
        // For each image column, the output columns that read it.
        firstColumn_.assign(static_cast<std::size_t>(imageWidth), fit.area.w);
        lastColumn_.assign(static_cast<std::size_t>(imageWidth), 0);
        for (int c = 0; c < fit.area.w; ++c) {
            for (const int x : {columns_[c].first, columns_[c].second}) {
                auto i = static_cast<std::size_t>(x);
                firstColumn_[i] = std::min(firstColumn_[i], c);
                lastColumn_[i] = std::max(lastColumn_[i], c + 1);
            }
        }
        // As ranges: a span of image columns is read by everything from the first output column
        // that reads any of them to the last.
        for (int x = imageWidth - 2; x >= 0; --x) {
            const auto i = static_cast<std::size_t>(x);
            firstColumn_[i] = std::min(firstColumn_[i], firstColumn_[i + 1]);
        }
        for (std::size_t i = 1; i < lastColumn_.size(); ++i) {
            lastColumn_[i] = std::max(lastColumn_[i], lastColumn_[i - 1]);
        }
    }

    int OutputRows() const { return static_cast<int>(rows_.size()); }
    int OutputColumns() const { return static_cast<int>(columns_.size()); }
    // The two image rows output row `j` reads.
    std::pair<int, int> Sources(int j) const { return {rows_[j].first, rows_[j].second}; }
    // The output columns that read image columns [x0, x1).
    std::pair<int, int> Columns(int x0, int x1) const {
        return {firstColumn_[static_cast<std::size_t>(x0)],
                lastColumn_[static_cast<std::size_t>(x1 - 1)]};
    }

    // Columns [c0, c1) of output row `j`, into a 32-bit picture whose top left is `origin`.
    void Row(const IndexedImage& image, const Colours& colours, int j, int c0, int c1,
             Uint8* origin, int pitch) const {
        const Tap& row = rows_[static_cast<std::size_t>(j)];
        const std::uint8_t* top = &image.pixels[static_cast<std::size_t>(row.first * image.width)];
        const std::uint8_t* bottom =
            &image.pixels[static_cast<std::size_t>(row.second * image.width)];
        Uint32* out = reinterpret_cast<Uint32*>(origin + static_cast<std::ptrdiff_t>(j) * pitch);
        // Two equal pixels blend to themselves: most of a text screen is its background.
        const auto sample = [&colours](const std::uint8_t* line, const Tap& tap) {
            const std::uint8_t a = line[tap.first];
            const std::uint8_t b = line[tap.second];
            return tap.weight == 0 || a == b ? colours[a]
                                             : Blend(colours[a], colours[b], tap.weight);
        };
        for (int c = c0; c < c1; ++c) {
            const Tap& column = columns_[static_cast<std::size_t>(c)];
            const Uint32 upper = sample(top, column);
            if (row.weight == 0) {
                out[c] = upper;
                continue;
            }
            const Uint32 lower = sample(bottom, column);
            out[c] = upper == lower ? upper : Blend(upper, lower, row.weight);
        }
    }

  private:
    struct Tap {
        int first = 0;      // image pixel of the nearer-left (or upper) upscaled pixel
        int second = 0;     // image pixel of the one after it
        Uint32 weight = 0;  // of the second, 0-256; 0 when both lie in one image pixel
    };

    static void Taps(int outputSize, int imageSize, int factor, std::vector<Tap>& taps) {
        const int upscaled = imageSize * factor;
        taps.resize(static_cast<std::size_t>(outputSize));
        for (int j = 0; j < outputSize; ++j) {
            // The centre of output pixel j in upscaled pixels, as a bilinear fit places it.
            const double at = std::clamp((j + 0.5) * upscaled / outputSize - 0.5, 0.0,
                                         static_cast<double>(upscaled - 1));
            const int nearest = static_cast<int>(at);
            const int next = std::min(nearest + 1, upscaled - 1);
            Tap& tap = taps[static_cast<std::size_t>(j)];
            tap.first = nearest / factor;
            tap.second = next / factor;
            tap.weight = tap.first == tap.second
                             ? 0
                             : static_cast<Uint32>(std::lround((at - nearest) * 256.0));
        }
    }

    std::vector<Tap> columns_;
    std::vector<Tap> rows_;
    std::vector<int> firstColumn_;
    std::vector<int> lastColumn_;
};

}  // namespace

PictureFit FitPicture(int windowWidth, int windowHeight, int imageWidth, int imageHeight,
                      Aspect aspect) {
    PictureFit fit;
    if (windowWidth <= 0 || windowHeight <= 0 || imageWidth <= 0 || imageHeight <= 0) return fit;
    const int shapeWidth = aspect == Aspect::FourThree ? 4 : imageWidth;
    const int shapeHeight = aspect == Aspect::FourThree ? 3 : imageHeight;
    SDL_Rect& area = fit.area;
    if (std::int64_t{windowWidth} * shapeHeight <= std::int64_t{windowHeight} * shapeWidth) {
        area.w = windowWidth;
        area.h = static_cast<int>(std::int64_t{windowWidth} * shapeHeight / shapeWidth);
    } else {
        area.h = windowHeight;
        area.w = static_cast<int>(std::int64_t{windowHeight} * shapeWidth / shapeHeight);
    }
    area.w = std::max(area.w, 1);
    area.h = std::max(area.h, 1);
    area.x = (windowWidth - area.w) / 2;
    area.y = (windowHeight - area.h) / 2;
    fit.factorX = std::max(1, (area.w + imageWidth - 1) / imageWidth);
    fit.factorY = std::max(1, (area.h + imageHeight - 1) / imageHeight);
    return fit;
}

SDL_Point WindowSize(int scale, Aspect aspect, const SDL_Rect& usable) {
    const int baseWidth = platform::kScreenWidth;
    const int baseHeight =
        aspect == Aspect::FourThree ? baseWidth * 3 / 4 : platform::kScreenHeight;
    if (scale <= 0) {
        scale = 2;
        while (baseWidth * (scale + 1) <= usable.w &&
               baseHeight * (scale + 1) <= usable.h - kDecorationHeight) {
            ++scale;
        }
    }
    return SDL_Point{baseWidth * scale, baseHeight * scale};
}

void FourThreeRgb(const IndexedImage& image, int width, int height,
                  std::vector<std::uint8_t>& rgb) {
    rgb.assign(static_cast<std::size_t>(width) * height * 3, 0);
    const PictureFit fit = FitPicture(width, height, image.width, image.height, Aspect::FourThree);
    if (fit.area.w == 0) return;
    Colours colours{};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        colours[i] = Uint32{image.rgb[i * 3]} << 16 | Uint32{image.rgb[i * 3 + 1]} << 8 |
                     image.rgb[i * 3 + 2];
    }
    SharpFit sharp;
    sharp.Prepare(image.width, image.height, fit);
    std::vector<Uint32> pixels(static_cast<std::size_t>(width) * height, 0);
    auto* origin = reinterpret_cast<Uint8*>(&pixels[static_cast<std::size_t>(fit.area.y) * width +
                                                    static_cast<std::size_t>(fit.area.x)]);
    for (int j = 0; j < fit.area.h; ++j) {
        sharp.Row(image, colours, j, 0, fit.area.w, origin, width * 4);
    }
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        rgb[i * 3] = static_cast<std::uint8_t>(pixels[i] >> 16);
        rgb[i * 3 + 1] = static_cast<std::uint8_t>(pixels[i] >> 8);
        rgb[i * 3 + 2] = static_cast<std::uint8_t>(pixels[i]);
    }
}

// ---------------------------------------------------------------------------------------------

class Presenter {
  public:
    virtual ~Presenter() = default;
    // Draws `image` with what changed since the last call.
    virtual void Draw(const IndexedImage& image, const ScreenDamage& damage) = 0;
    // The window changed size or lost its contents: the next Draw draws everything.
    virtual void Invalidate() = 0;
    virtual bool NeedsRedraw() const = 0;
};

namespace {

// The CPU path, for software rasterisers (a virtual X server, a machine without a GPU), where a
// renderer would copy and scale the whole window every frame. It draws into memory the display
// reads (X11 shared memory) and hands the display only what changed.
class CanvasPresenter : public Presenter {
  public:
    CanvasPresenter(std::unique_ptr<Canvas> canvas, Aspect aspect)
        : canvas_(std::move(canvas)), aspect_(aspect) {}

    void Invalidate() override {
        canvas_->Invalidate();
        full_ = true;
    }
    bool NeedsRedraw() const override { return full_; }

    void Draw(const IndexedImage& image, const ScreenDamage& damage) override {
        bool lost = false;
        if (!canvas_->Begin(lost)) return;
        full_ = full_ || lost;
        const PictureFit fit =
            FitPicture(canvas_->Width(), canvas_->Height(), image.width, image.height, aspect_);
        if (!(fit == fit_) || image.width != width_ || image.height != height_) {
            fit_ = fit;
            width_ = image.width;
            height_ = image.height;
            sharp_.Prepare(image.width, image.height, fit);
            full_ = true;
        }
        const bool all = full_ || damage.all;
        if (all || image.rgb != rgb_) {
            colours_ = MapColours(image, canvas_->Format());
            rgb_ = image.rgb;
        }
        const int pitch = canvas_->Pitch();
        if (full_) {
            const Uint32 black = SDL_MapRGB(canvas_->Format(), 0, 0, 0);
            for (int y = 0; y < canvas_->Height(); ++y) {
                std::fill_n(reinterpret_cast<Uint32*>(canvas_->Pixels() +
                                                      static_cast<std::ptrdiff_t>(y) * pitch),
                            canvas_->Width(), black);
            }
        }
        Uint8* origin = canvas_->Pixels() + static_cast<std::ptrdiff_t>(fit.area.y) * pitch +
                        static_cast<std::ptrdiff_t>(fit.area.x) * 4;
        const auto span = [&](int y) {
            return all ? std::pair{0, image.width} : damage.rows[static_cast<std::size_t>(y)];
        };
        rects_.clear();
        if (fit.area.w == fit.factorX * image.width && fit.area.h == fit.factorY * image.height) {
            // Whole factors fit exactly (2x in a 640x400 window): blocks, no blending, and only
            // the runs of pixels that changed.
            const auto block = [&](int y, int x0, int x1) {
                UpscaleRow(image, colours_, fit.factorX, fit.factorY, y, x0, x1, origin, pitch);
                AddRect({fit.area.x + x0 * fit.factorX, fit.area.y + y * fit.factorY,
                         (x1 - x0) * fit.factorX, fit.factorY});
            };
            if (all) {
                for (int y = 0; y < image.height; ++y) block(y, 0, image.width);
            } else {
                for (const ScreenDamage::Run& run : damage.runs) {
                    PrefetchBlocks(fit.factorX, fit.factorY, run.y, run.first, run.last, origin,
                                   pitch);
                }
                for (const ScreenDamage::Run& run : damage.runs) block(run.y, run.first, run.last);
            }
        } else {
            for (int j = 0; j < sharp_.OutputRows(); ++j) {
                const auto [upper, lower] = sharp_.Sources(j);
                const auto [x0, x1] = JoinSpans(span(upper), span(lower));
                if (x0 >= x1) continue;
                const auto [c0, c1] = sharp_.Columns(x0, x1);
                sharp_.Row(image, colours_, j, c0, c1, origin, pitch);
                AddRect({fit.area.x + c0, fit.area.y + j, c1 - c0, 1});
            }
        }
        canvas_->Show(rects_, full_);
        full_ = false;
    }

  private:
    // Everything that changed goes to the display as one rectangle: each rectangle is a request
    // to the display server, while the server's copying costs us nothing.
    void AddRect(const SDL_Rect& rect) {
        if (rects_.empty()) {
            rects_.push_back(rect);
        } else {
            SDL_UnionRect(&rects_.back(), &rect, &rects_.back());
        }
    }

    std::unique_ptr<Canvas> canvas_;
    Aspect aspect_;
    PictureFit fit_;
    SharpFit sharp_;
    int width_ = 0;
    int height_ = 0;
    Colours colours_{};
    std::array<std::uint8_t, 768> rgb_{};  // what colours_ were made from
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
        SDL_RenderCopy(renderer_, picture, nullptr, &fit.area);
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

bool EnvironmentSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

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

// ---------------------------------------------------------------------------------------------

WindowFrontend::WindowFrontend(const Options& options) : options_(options) {}

WindowFrontend::~WindowFrontend() {
    CloseSound();
    presenter_.reset();
    if (window_ != nullptr) SDL_DestroyWindow(window_);
}

bool WindowFrontend::Open(std::string& error) {
    SDL_Rect usable{0, 0, 1024, 768};
    SDL_GetDisplayUsableBounds(0, &usable);
    const SDL_Point size = WindowSize(options_.scale, options_.aspect, usable);
    const Uint32 flags =
        SDL_WINDOW_RESIZABLE | (options_.fullscreen ? Uint32{SDL_WINDOW_FULLSCREEN_DESKTOP} : 0U);
    const auto create = [&] {
        return SDL_CreateWindow("zuv-intro", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.x,
                                size.y, flags);
    };
    window_ = create();
    if (window_ == nullptr) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    // SDL_RENDER_DRIVER names a renderer to use whatever it is; otherwise a renderer is used only
    // where it runs on a GPU.
    const bool chosen = EnvironmentSet("SDL_RENDER_DRIVER");
    if (chosen || MayHaveGpu()) {
        SDL_DisplayMode mode{};
        const bool fast =
            SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(window_), &mode) == 0 &&
            mode.refresh_rate >= 70;
        // Vsync only where the display keeps up with the retrace; a 60 Hz vsync would slow the
        // intro down.
        Uint32 rendererFlags = fast ? Uint32{SDL_RENDERER_PRESENTVSYNC} : 0U;
        if (!chosen) rendererFlags |= SDL_RENDERER_ACCELERATED;
        SDL_Renderer* renderer = SDL_CreateRenderer(window_, -1, rendererFlags);
        if (renderer != nullptr && (chosen || !RunsOnCpu(renderer))) {
            presenter_ = std::make_unique<RendererPresenter>(renderer, options_.aspect);
        } else {
            // A window that has had an OpenGL renderer is not given to the surface path.
            if (renderer != nullptr) SDL_DestroyRenderer(renderer);
            SDL_DestroyWindow(window_);
            window_ = create();
            if (window_ == nullptr) {
                error = std::string("cannot open a window: ") + SDL_GetError();
                return false;
            }
        }
    }
    if (!presenter_) {
        std::unique_ptr<Canvas> canvas = MakeX11Canvas(window_);
        if (!canvas) canvas = MakeSurfaceCanvas(window_);
        presenter_ = std::make_unique<CanvasPresenter>(std::move(canvas), options_.aspect);
    }
    input_ = std::make_unique<DisplayInput>(window_);
    SDL_SetWindowMinimumSize(window_, platform::kScreenWidth, platform::kScreenHeight);
    return true;
}

void WindowFrontend::Started(Session& session, platform::Machine& machine) {
    session_ = &session;
    machine_ = &machine;
    anchor_ = Clock::now();
    anchorUs_ = machine.clock.NowUs();
    Show(machine.vga, 0, true);
}

void WindowFrontend::Ended(platform::Machine& machine, RunEnd end) {
    if (options_.exitWhenDone || end != RunEnd::kProgram || Terminated()) return;
    machine.ReturnToDos();
    const Clock::time_point start = Clock::now();
    const std::uint64_t first = shownRetrace_;
    for (;;) {
        if (TakeInterrupt() || Terminated()) return;
        const auto elapsedUs = static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count());
        const std::uint64_t retrace =
            first + elapsedUs * platform::kRetraceRateMilliHz / 1'000'000'000ULL;
        Show(machine.vga, retrace, true);
        // Nothing moves but the cursor, which blinks every 8 retraces: wake for that.
        const std::uint64_t blink = (retrace / 8 + 1) * 8;
        const auto next = start + std::chrono::microseconds(platform::RetraceTimeUs(blink - first));
        const auto waitMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now());
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, static_cast<int>(std::clamp<std::int64_t>(
                                             waitMs.count() + 1, 1, 200))) == 0) {
            continue;
        }
        do {
            if (event.type == SDL_QUIT ||
                (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
                return;
            }
            if (event.type == SDL_WINDOWEVENT) presenter_->Invalidate();
            if (event.type == SDL_KEYDOWN && !HostKey(event.key) &&
                (MapKey(event.key.keysym.scancode, event.key.keysym.mod) ||
                 IsCtrlBreak(event.key.keysym.scancode, event.key.keysym.mod))) {
                return;
            }
        } while (SDL_PollEvent(&event));
    }
}

bool WindowFrontend::TextState::operator==(const TextState& other) const {
    static_assert(sizeof(platform::TextCell) == 2);  // character and attribute, nothing between
    return std::memcmp(cells.data(), other.cells.data(), sizeof cells) == 0 &&
           attributes == other.attributes && cursorRow == other.cursorRow &&
           cursorColumn == other.cursorColumn && cursorOn == other.cursorOn;
}

WindowFrontend::Clock::time_point WindowFrontend::RealMoment(std::uint64_t machineUs) const {
    return anchor_ + std::chrono::microseconds(static_cast<std::int64_t>(machineUs) -
                                               static_cast<std::int64_t>(anchorUs_));
}

bool WindowFrontend::Pass(std::uint64_t /*fromUs*/, std::uint64_t toUs) {
    const Clock::time_point target = RealMoment(toUs);
    const Clock::time_point now = Clock::now();
    if (now > target + kMaxLag) {
        anchor_ = now;
        anchorUs_ = toUs;
    } else if (target > now) {
        if (!input_) {
            std::this_thread::sleep_until(target);
            return true;
        }
        // Keys that come while the machine waits reach its keyboard at once, as through the
        // PC's keyboard interrupt.
        while (input_->SleepUntil(target)) {
            if (!PumpEvents(machine_->keyboard)) return false;
        }
    }
    return true;
}

bool WindowFrontend::DeliverInput(platform::Keyboard& keyboard) {
    return PumpEvents(keyboard);
}

void WindowFrontend::ShowScreen(const platform::VgaAdapter& vga, std::uint64_t number) {
    // Behind the real clock already (the next retrace is due): show the next one instead.
    const bool behind = Clock::now() > RealMoment(platform::RetraceTimeUs(number + 1));
    Show(vga, number, !behind);
}

std::uint64_t WindowFrontend::UnpacedFrameEnd(std::uint64_t nowUs) {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - anchor_).count();
    return std::max(nowUs,
                    anchorUs_ + static_cast<std::uint64_t>(std::max<std::int64_t>(elapsed, 0)));
}

bool WindowFrontend::PumpEvents(platform::Keyboard& keyboard) {
    // A full pump now and then all the same: SDL also keeps the screensaver away from there.
    const Clock::time_point now = Clock::now();
    if (input_ && !input_->MayBeWaiting(now) && now - lastPump_ < kFullPumpInterval) return true;
    lastPump_ = now;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
            case SDL_QUIT:
                return false;
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_CLOSE) return false;
                presenter_->Invalidate();
                break;
            case SDL_RENDER_TARGETS_RESET:
            case SDL_RENDER_DEVICE_RESET:
                presenter_->Invalidate();
                break;
            case SDL_KEYDOWN: {
                if (HostKey(event.key)) break;
                const SDL_Keysym& keysym = event.key.keysym;
                if (IsCtrlBreak(keysym.scancode, keysym.mod)) {
                    if (event.key.repeat == 0) keyboard.PressCtrlBreak();
                } else if (const auto key = MapKey(keysym.scancode, keysym.mod)) {
                    keyboard.Press(*key);
                }
                break;
            }
            default:
                break;
        }
    }
    return true;
}

bool WindowFrontend::HostKey(const SDL_KeyboardEvent& key) {
    const SDL_Scancode code = key.keysym.scancode;
    const Uint16 mod = key.keysym.mod;
    const bool fullscreen =
        (code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER) && (mod & KMOD_ALT) != 0;
    const bool screenshot =
        code == SDL_SCANCODE_F5 && (mod & KMOD_CTRL) != 0 && (mod & KMOD_ALT) == 0;
    if (!fullscreen && !screenshot) return false;
    if (key.repeat != 0) return true;
    if (fullscreen) {
        const bool on = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
        SDL_SetWindowFullscreen(window_, on ? 0U : Uint32{SDL_WINDOW_FULLSCREEN_DESKTOP});
        presenter_->Invalidate();
    } else {
        Screenshot();
    }
    return true;
}

void WindowFrontend::Show(const platform::VgaAdapter& adapter, std::uint64_t number, bool present) {
    shownRetrace_ = number;
    const bool graphics = adapter.Graphics();
    const int width = graphics ? platform::kScreenWidth : 720;
    const bool fresh = !haveScreen_ || shown_.width != width;
    const bool recoloured = fresh || adapter.Dac() != dac_;
    if (recoloured) {
        dac_ = adapter.Dac();
        for (std::size_t i = 0; i < rgb_.size(); ++i) rgb_[i] = Widen6(dac_[i]);
    }
    ScreenDamage& damage = damage_;
    damage.any = damage.all = false;
    damage.runs.clear();
    // What the text screen is drawn from; not made at all in mode 13h, where it would be 4 KB
    // cleared every frame for nothing.
    std::optional<TextState> state;
    if (!graphics) {
        state.emplace();
        state->cells = adapter.TextCells();
        state->attributes = adapter.AttributePalette();
        state->cursorRow = adapter.CursorRow();
        state->cursorColumn = adapter.CursorColumn();
        state->cursorOn = (number % 16) < 8;
    }
    if (fresh) {
        CaptureScreen(adapter, number, shown_);
        shownColours_.Forget();
        damage.any = damage.all = true;
    } else if (graphics) {
        UpdateShown(adapter.VideoMemory().data(), rgb_, shown_, damage, shownColours_);
    } else if (!(*state == text_)) {
        // Drawing the text screen costs more than comparing what it is drawn from.
        CaptureScreen(adapter, number, captured_);
        UpdateShown(captured_.pixels.data(), rgb_, shown_, damage, shownColours_);
    } else if (recoloured) {
        UpdateShown(shown_.pixels.data(), rgb_, shown_, damage, shownColours_);  // a fade
    }
    if (state) text_ = *state;
    haveScreen_ = true;
    if (damage.any && !present) presenter_->Invalidate();
    if (present && (damage.any || presenter_->NeedsRedraw())) {
        if (!damage.any || damage.rows.size() != static_cast<std::size_t>(shown_.height)) {
            damage.rows.assign(static_cast<std::size_t>(shown_.height), {0, 0});
        }
        presenter_->Draw(shown_, damage);
    }
}

void WindowFrontend::Screenshot() {
    if (!haveScreen_) return;
    char raw[40], wide[40];
    const auto number = static_cast<unsigned long long>(shownRetrace_);
    std::snprintf(raw, sizeof raw, "zuv-%06llu.png", number);
    std::snprintf(wide, sizeof wide, "zuv-%06llu-4x3.png", number);
    std::vector<std::uint8_t> rgb;
    FourThreeRgb(shown_, kShotWidth, kShotHeight, rgb);
    std::string error;
    if (WriteIndexedPng(raw, shown_, error) &&
        WriteRgbPng(wide, kShotWidth, kShotHeight, rgb, error)) {
        std::fprintf(stderr, "zuv-intro: saved %s and %s\n", raw, wide);
    } else {
        std::fprintf(stderr, "zuv-intro: no screenshot: %s\n", error.c_str());
    }
}

void WindowFrontend::OpenSound(platform::AudioSource& source) {
    CloseSound();
    audio_ = &source;
    std::size_t latency = 0;
    if (!options_.mute) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
            SDL_AudioSpec want{};
            want.freq = platform::kAudioRateHz;
            want.format = AUDIO_S16SYS;
            want.channels = 2;
            want.samples = kAudioBufferFrames;
            want.callback = AudioCallback;
            want.userdata = this;
            SDL_AudioSpec have{};
            device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
            // A buffer is filled while the one before it plays.
            if (device_ != 0) latency = std::size_t{have.samples} * 2;
        }
        if (device_ == 0) {
            std::fprintf(stderr, "zuv-intro: no sound (%s); running on without it\n",
                         SDL_GetError());
        }
    }
    source.SetOutputLatency(latency);
    // The recorded sound starts where it is heard.
    if (session_ != nullptr && machine_ != nullptr) {
        session_->Silence(SampleAt(machine_->clock.NowUs()) + latency);
    }
    if (device_ != 0) {
        SDL_PauseAudioDevice(device_, 0);
    } else {
        stopSilent_ = false;
        silentThread_ = std::thread([this] { SilentOutput(); });
    }
}

void WindowFrontend::CloseSound() {
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);  // waits for a running callback; none runs afterwards
        device_ = 0;
    }
    if (silentThread_.joinable()) {
        {
            std::lock_guard lock(silentMutex_);
            stopSilent_ = true;
        }
        silentStop_.notify_all();
        silentThread_.join();
    }
    audio_ = nullptr;
}

void WindowFrontend::AudioCallback(void* self, Uint8* stream, int bytes) {
    static_cast<WindowFrontend*>(self)->RenderSound(reinterpret_cast<std::int16_t*>(stream),
                                                    static_cast<std::size_t>(bytes) / 4);
}

void WindowFrontend::RenderSound(std::int16_t* stereo, std::size_t frames) {
    audio_->Render(stereo, frames);
    session_->Sound(stereo, frames);  // muted there with --mute, and recorded
}

void WindowFrontend::SilentOutput() {
    const Clock::time_point start = Clock::now();
    std::uint64_t rendered = 0;
    std::vector<std::int16_t> buffer(kSilentChunkFrames * 2);
    std::unique_lock lock(silentMutex_);
    while (!silentStop_.wait_for(lock, kSilentPeriod, [this] { return stopSilent_; })) {
        lock.unlock();
        const auto elapsed = static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count());
        const std::uint64_t due = SampleAt(elapsed);
        // After a stall, carry on from now rather than render seconds at once.
        if (due > rendered + platform::kAudioRateHz) rendered = due - platform::kAudioRateHz / 10;
        while (rendered < due) {
            const std::size_t frames = static_cast<std::size_t>(
                std::min<std::uint64_t>(kSilentChunkFrames, due - rendered));
            RenderSound(buffer.data(), frames);
            rendered += frames;
        }
        lock.lock();
    }
}

// ---------------------------------------------------------------------------------------------

std::optional<int> RunInWindow(const Options& options, const std::string& dataFolder) {
    // Our own handlers make SIGINT Ctrl-Break and SIGTERM an end; SDL's would turn both into a
    // quit event. The surface path wants X11's own shared-memory images, not an OpenGL context.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Keys are read as physical keys, never as composed text: Xlib need not parse the locale's
    // table of compose sequences when SDL opens its input method (a third of the start-up time).
    // A table the user names is still read.
#ifndef _WIN32
    setenv("XCOMPOSEFILE", "/dev/null", 0);
#endif
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "zuv-intro: no window (%s); running headless\n", SDL_GetError());
        return std::nullopt;
    }
    // Where the display named cannot be reached SDL settles for a driver that shows nothing.
    const char* name = SDL_GetCurrentVideoDriver();
    const std::string_view driver = name != nullptr ? name : "";
    if (!EnvironmentSet("SDL_VIDEODRIVER") && (driver == "offscreen" || driver == "dummy")) {
        std::fprintf(stderr, "zuv-intro: the display cannot be opened; running headless\n");
        SDL_Quit();
        return std::nullopt;
    }
    std::optional<int> status;
    {
        WindowFrontend frontend(options);
        std::string error;
        if (!frontend.Open(error)) {
            std::fprintf(stderr, "zuv-intro: %s; running headless\n", error.c_str());
        } else {
            Session session(options, dataFolder, true);
            status = session.Run(frontend);
        }
    }
    SDL_Quit();
    return status;
}

}  // namespace hosts
