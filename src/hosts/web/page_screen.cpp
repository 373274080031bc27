// The page's picture of the machine's screen: what changed, and the screen fitted 4:3 with sharp
// pixels into the canvas's own pixels, drawing only that.
#include "hosts/web/page_screen.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace hosts {

namespace {

// More runs than this between two browser frames (a hidden page draws none for a while): the
// next Draw draws everything instead of keeping them.
constexpr std::size_t kMaxRuns = 16384;

// The pixel of each colour as R, G, B, A bytes in memory, as the canvas's ImageData holds them.
Colours RgbaColours(const IndexedImage& image) {
    Colours colours{};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const std::uint32_t r = image.rgb[i * 3];
        const std::uint32_t g = image.rgb[i * 3 + 1];
        const std::uint32_t b = image.rgb[i * 3 + 2];
        // Either branch leaves the bytes in the order R, G, B, A. Red 0x12, green 0x34 and blue
        // 0x56 make the word 0xFF563412 on a little-endian machine, whose lowest byte comes first.
        if constexpr (std::endian::native == std::endian::little) {
            colours[i] = 0xFF000000U | b << 16 | g << 8 | r;
        } else {
            colours[i] = r << 24 | g << 16 | b << 8 | 0xFFU;
        }
    }
    return colours;
}

}  // namespace

// Adds one update's damage to what waits for the next Draw, and returns whether the screen
// changed. Several updates may come between two draws, so runs pile up here.
bool PageScreen::Update(const platform::VgaAdapter& adapter, std::uint64_t number) {
    const ScreenDamage& damage = screen_.Update(adapter, number);
    if (damage.all) {
        dirtyAll_ = true;
        dirtyRuns_.clear();
        return true;
    }
    if (!damage.any) return false;
    // While dirtyAll_ is set the list stays empty: a full draw covers whatever a run could add.
    if (!dirtyAll_) {
        dirtyRuns_.insert(dirtyRuns_.end(), damage.runs.begin(), damage.runs.end());
        if (dirtyRuns_.size() > kMaxRuns) {
            dirtyAll_ = true;
            dirtyRuns_.clear();
        }
    }
    return true;
}

void PageScreen::Prepare(int width, int height) {
    width_ = width;
    height_ = height;
    imageWidth_ = screen_.Image().width;
    imageHeight_ = screen_.Image().height;
    pixels_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    fit_ = FitPicture(width, height, imageWidth_, imageHeight_, Aspect::FourThree);
    sharp_.Prepare(imageWidth_, imageHeight_, fit_);
    // Each range starts out empty, first past last. When the picture is shrunk, an image row that
    // no output row reads stays that way, and Draw then does nothing for it.
    firstOutputRow_.assign(static_cast<std::size_t>(imageHeight_), fit_.area.h);
    lastOutputRow_.assign(static_cast<std::size_t>(imageHeight_), 0);
    // Turns the filter's table round, from the rows an output row reads to the output rows that
    // read an image row. With 200 image rows in 300 output rows, output row 1 blends image rows 0
    // and 1, so row 0 gets [0, 2) and row 1 gets [1, 3).
    for (int j = 0; j < sharp_.OutputRows(); ++j) {
        const auto [upper, lower] = sharp_.Sources(j);
        for (const int y : {upper, lower}) {
            const auto i = static_cast<std::size_t>(y);
            firstOutputRow_[i] = std::min(firstOutputRow_[i], j);
            lastOutputRow_[i] = std::max(lastOutputRow_[i], j + 1);
        }
    }
    // The resized buffer still holds pixels laid out for the old size, so runs alone cannot bring
    // it up to date.
    drawnAll_ = false;
}

// Grows `rect` to the smallest rectangle that holds both. An empty `rect` is replaced, or its
// corner would stretch the result.
void PageScreen::Join(Rect& rect, int x, int y, int w, int h) const {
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

// Brings the pixels up to date and returns the rectangle that changed, in canvas pixels; it is
// empty when nothing was drawn. The early return for a missing screen or size keeps the dirty
// marks for a later call.
Rect PageScreen::Draw(int width, int height) {
    Rect changed;
    if (!screen_.HasScreen() || width <= 0 || height <= 0) return changed;
    const IndexedImage& shown = screen_.Image();
    if (width != width_ || height != height_ || shown.width != imageWidth_ ||
        shown.height != imageHeight_) {
        Prepare(width, height);
    }
    const bool all = dirtyAll_ || !drawnAll_;
    if (!all && dirtyRuns_.empty()) return changed;
    // The colours can change while only some runs are dirty, so the table is checked against the
    // bytes it was made from.
    if (all || shown.rgb != coloursMadeFrom_) {
        colours_ = RgbaColours(shown);
        coloursMadeFrom_ = shown.rgb;
    }
    const int pitch = width * 4;
    if (!drawnAll_) {
        // The bars beside the picture: opaque black.
        const std::uint32_t black = RgbaColours(IndexedImage{})[0];
        auto* words = reinterpret_cast<std::uint32_t*>(pixels_.data());
        std::fill_n(words, static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                    black);
        // The bars changed too, so the whole canvas is reported; the joins below lie inside it.
        changed = {0, 0, width, height};
    }
    const Rect& area = fit_.area;
    std::uint8_t* origin = pixels_.data() + static_cast<std::ptrdiff_t>(area.y) * pitch +
                           static_cast<std::ptrdiff_t>(area.x) * 4;
    const int fx = fit_.factorX;
    const int fy = fit_.factorY;
    // A 320x200 image in 1600x1200 has factors 5 and 6 and fits exactly. In 640x480 they are 2 and
    // 3, and 3 * 200 is not 480, so rows must be blended.
    if (area.w == fx * imageWidth_ && area.h == fy * imageHeight_) {
        // Whole factors fit exactly: blocks, no blending.
        if (all) {
            for (int y = 0; y < imageHeight_; ++y) {
                UpscaleRow(shown, colours_, fx, fy, y, 0, imageWidth_, origin, pitch);
            }
            Join(changed, area.x, area.y, area.w, area.h);
        } else {
            for (const ScreenDamage::Run& run : dirtyRuns_) {
                UpscaleRow(shown, colours_, fx, fy, run.y, run.first, run.last, origin, pitch);
                Join(changed, area.x + run.first * fx, area.y + run.y * fy,
                     (run.last - run.first) * fx, fy);
            }
        }
    } else if (all) {
        for (int j = 0; j < sharp_.OutputRows(); ++j) {
            sharp_.Row(shown, colours_, j, 0, sharp_.OutputColumns(), origin, pitch);
        }
        Join(changed, area.x, area.y, area.w, area.h);
    } else {
        // Each run changes the output pixels that read it: a few rows of a few columns.
        for (const ScreenDamage::Run& run : dirtyRuns_) {
            // Neighbouring runs may share an output pixel at a block's edge. Drawing it twice is
            // harmless, as it is worked out from the image and not from what the buffer held.
            const auto [c0, c1] = sharp_.Columns(run.first, run.last);
            const auto y = static_cast<std::size_t>(run.y);
            const int j0 = firstOutputRow_[y];
            const int j1 = lastOutputRow_[y];
            for (int j = j0; j < j1; ++j) sharp_.Row(shown, colours_, j, c0, c1, origin, pitch);
            Join(changed, area.x + c0, area.y + j0, c1 - c0, j1 - j0);
        }
    }
    dirtyRuns_.clear();
    dirtyAll_ = false;
    drawnAll_ = true;
    return changed;
}

}  // namespace hosts
