// One drawer of the changed screen into 32-bit pixels: the fit, the colours in the target's
// layout, the bars, and the runs that changed as blocks or through the sharp filter.
#include "screen/screen_drawer.h"

#include <algorithm>
#include <bit>

namespace hosts {

namespace {

Colours MakeColours(const IndexedImage& image, const PixelLayout& layout) {
    Colours colours{};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        colours[i] = std::uint32_t{image.rgb[i * 3]} << layout.redShift |
                     std::uint32_t{image.rgb[i * 3 + 1]} << layout.greenShift |
                     std::uint32_t{image.rgb[i * 3 + 2]} << layout.blueShift | layout.opaque;
    }
    return colours;
}

// Asks for the cache line at `p` before it is written. GCC drops a loop of nothing but
// __builtin_prefetch, and its x86 form reads rather than claims the line: hence the asm.
// WebAssembly has no such request.
void PrefetchForWrite(const std::uint8_t* p) {
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetchw %0" : : "m"(*p));  // a no-op on processors without it
#elif !defined(__EMSCRIPTEN__)
    __builtin_prefetch(p, 1);
    asm volatile("" : : "r"(p));
#else
    (void)p;
#endif
}

// Asks for the cache lines that the blocks of image row `y`, columns [x0, x1), cover in the
// picture. The changed pixels lie scattered over a megabyte that has left the caches since the
// frame before; asked for all at once, their misses overlap instead of coming one by one.
void PrefetchBlocks(int factorX, int factorY, int y, int x0, int x1, std::uint8_t* origin,
                    int pitch) {
    constexpr std::ptrdiff_t kLine = 64;
    const std::ptrdiff_t first = static_cast<std::ptrdiff_t>(x0) * factorX * 4;
    const std::ptrdiff_t last = static_cast<std::ptrdiff_t>(x1) * factorX * 4;
    for (int line = 0; line < factorY; ++line) {
        const std::uint8_t* row =
            origin + (static_cast<std::ptrdiff_t>(y) * factorY + line) * pitch;
        for (std::ptrdiff_t at = first; at < last + kLine - 1; at += kLine) {
            PrefetchForWrite(row + std::min(at, last - 1));
        }
    }
}

// `rect` grown to cover x, y, w, h as well.
void Join(Rect& rect, int x, int y, int w, int h) {
    if (w <= 0 || h <= 0) return;
    if (rect.w <= 0 || rect.h <= 0) {
        rect = {x, y, w, h};
        return;
    }
    const int right = std::max(rect.x + rect.w, x + w);
    const int bottom = std::max(rect.y + rect.h, y + h);
    rect.x = std::min(rect.x, x);
    rect.y = std::min(rect.y, y);
    rect.w = right - rect.x;
    rect.h = bottom - rect.y;
}

}  // namespace

PixelLayout RgbaBytes() {
    if constexpr (std::endian::native == std::endian::little) {
        return {0, 8, 16, 0xFF000000U};
    } else {
        return {24, 16, 8, 0xFFU};
    }
}

void ScreenDrawer::Prepare(const IndexedImage& image, const PixelTarget& target) {
    width_ = target.width;
    height_ = target.height;
    imageWidth_ = image.width;
    imageHeight_ = image.height;
    fit_ = FitPicture(width_, height_, imageWidth_, imageHeight_, aspect_);
    sharp_.Prepare(imageWidth_, imageHeight_, fit_);
    firstOutputRow_.assign(static_cast<std::size_t>(imageHeight_), fit_.area.h);
    lastOutputRow_.assign(static_cast<std::size_t>(imageHeight_), 0);
    for (int j = 0; j < sharp_.OutputRows(); ++j) {
        const auto [upper, lower] = sharp_.Sources(j);
        for (const int y : {upper, lower}) {
            const auto i = static_cast<std::size_t>(y);
            firstOutputRow_[i] = std::min(firstOutputRow_[i], j);
            lastOutputRow_[i] = std::max(lastOutputRow_[i], j + 1);
        }
    }
}

Rect ScreenDrawer::Draw(const IndexedImage& image, bool all,
                        std::span<const ScreenDamage::Run> runs, const PixelTarget& target,
                        bool fresh) {
    Rect changed;
    if (target.pixels == nullptr || target.width <= 0 || target.height <= 0 || image.width <= 0 ||
        image.height <= 0) {
        return changed;
    }
    if (target.width != width_ || target.height != height_ || image.width != imageWidth_ ||
        image.height != imageHeight_) {
        Prepare(image, target);
        fresh = true;
    }
    all = all || fresh;
    if (!all && runs.empty()) return changed;
    if (all || image.rgb != coloursMadeFrom_ || !(target.layout == layout_)) {
        layout_ = target.layout;
        colours_ = MakeColours(image, layout_);
        coloursMadeFrom_ = image.rgb;
    }
    const int pitch = target.pitch;
    if (fresh) {
        // The bars beside the picture: opaque black.
        for (int y = 0; y < target.height; ++y) {
            std::fill_n(reinterpret_cast<std::uint32_t*>(target.pixels +
                                                         static_cast<std::ptrdiff_t>(y) * pitch),
                        target.width, layout_.opaque);
        }
        changed = {0, 0, target.width, target.height};
    }
    const Rect& area = fit_.area;
    std::uint8_t* origin = target.pixels + static_cast<std::ptrdiff_t>(area.y) * pitch +
                           static_cast<std::ptrdiff_t>(area.x) * 4;
    const int fx = fit_.factorX;
    const int fy = fit_.factorY;
    if (area.w == fx * imageWidth_ && area.h == fy * imageHeight_) {
        // Whole factors fit exactly (2x2 in a 640x400 window, 5x6 at 1600x1200): blocks, no
        // blending.
        if (all) {
            for (int y = 0; y < imageHeight_; ++y) {
                UpscaleRow(image, colours_, fx, fy, y, 0, imageWidth_, origin, pitch);
            }
            Join(changed, area.x, area.y, area.w, area.h);
        } else {
            for (const ScreenDamage::Run& run : runs) {
                PrefetchBlocks(fx, fy, run.y, run.first, run.last, origin, pitch);
            }
            for (const ScreenDamage::Run& run : runs) {
                UpscaleRow(image, colours_, fx, fy, run.y, run.first, run.last, origin, pitch);
                Join(changed, area.x + run.first * fx, area.y + run.y * fy,
                     (run.last - run.first) * fx, fy);
            }
        }
    } else if (all) {
        for (int j = 0; j < sharp_.OutputRows(); ++j) {
            sharp_.Row(image, colours_, j, 0, sharp_.OutputColumns(), origin, pitch);
        }
        Join(changed, area.x, area.y, area.w, area.h);
    } else {
        // Each run changes the output pixels that read it: a few rows of a few columns.
        for (const ScreenDamage::Run& run : runs) {
            const auto [c0, c1] = sharp_.Columns(run.first, run.last);
            const auto y = static_cast<std::size_t>(run.y);
            const int j0 = firstOutputRow_[y];
            const int j1 = lastOutputRow_[y];
            for (int j = j0; j < j1; ++j) sharp_.Row(image, colours_, j, c0, c1, origin, pitch);
            Join(changed, area.x + c0, area.y + j0, c1 - c0, j1 - j0);
        }
    }
    return changed;
}

}  // namespace hosts
