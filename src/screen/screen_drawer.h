// One drawer of the changed screen into 32-bit pixels in memory, for the window's CPU path and the
// page: the screen fitted (4:3 or square pixels) with sharp pixels between black bars, and only
// what changed drawn.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "screen/picture_fit.h"
#include "screen/screen.h"

namespace hosts {

// Where the 8-bit channels of a 32-bit pixel sit, and the bits every pixel has set (an opaque
// alpha). The default is 0x00RRGGBB.
struct PixelLayout {
    int redShift = 16;
    int greenShift = 8;
    int blueShift = 0;
    std::uint32_t opaque = 0;
    bool operator==(const PixelLayout&) const = default;
};
// R, G, B and an opaque A in this order in memory, as a canvas's ImageData holds them.
PixelLayout RgbaBytes();

// Pixels to draw into: `height` rows of `width` 32-bit pixels, `pitch` bytes apart.
struct PixelTarget {
    std::uint8_t* pixels = nullptr;
    int pitch = 0;
    int width = 0;
    int height = 0;
    PixelLayout layout;
};

class ScreenDrawer {
  public:
    explicit ScreenDrawer(Aspect aspect) : aspect_(aspect) {}

    // Brings `target` up to `image`, given what changed in it since the last Draw: `runs`, or
    // everything (`all`). `fresh`: the target holds nothing drawn before (new, resized, lost), so
    // everything is drawn, the bars too; so it is when the target's or the image's size changes.
    // Returns the rectangle that covers every pixel written (empty: none).
    Rect Draw(const IndexedImage& image, bool all, std::span<const ScreenDamage::Run> runs,
              const PixelTarget& target, bool fresh);

  private:
    void Prepare(const IndexedImage& image, const PixelTarget& target);

    Aspect aspect_;
    int width_ = 0;
    int height_ = 0;
    int imageWidth_ = 0;
    int imageHeight_ = 0;
    PictureFit fit_;
    SharpFit sharp_;
    std::vector<int> firstOutputRow_;  // per image row: the output rows that read it
    std::vector<int> lastOutputRow_;
    Colours colours_{};
    std::array<std::uint8_t, 768> coloursMadeFrom_{};
    PixelLayout layout_;
};

}  // namespace hosts
