// Fitting the machine's picture into a rectangle with sharp pixels: where it goes (4:3 or square
// pixels, letterboxed), whole-factor blocks, and the sharp filter (nearest neighbour up to whole
// factors, then one smooth fit down), for the window, screenshots and videos alike.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "screen/screen.h"

namespace hosts {

// The picture's shape: 4:3 as a monitor showed it, or square pixels.
enum class Aspect { FourThree, Square };

struct Rect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    bool operator==(const Rect&) const = default;
};

// Where the picture goes in an area of `width` x `height` pixels: the largest rectangle of the
// picture's shape (4:3, or the image's own with square pixels), centred, with black bars beside
// it; and the whole factors of the sharp filter's first step (nearest neighbour up to at least the
// rectangle's size, then one smooth fit down to it).
struct PictureFit {
    Rect area;
    int factorX = 1;
    int factorY = 1;
    bool operator==(const PictureFit&) const = default;
};
PictureFit FitPicture(int width, int height, int imageWidth, int imageHeight, Aspect aspect);

// The 32-bit pixel of each of the 256 colours, in whatever channel order the target wants.
using Colours = std::array<std::uint32_t, 256>;
// 0x00RRGGBB pixels of an image's palette.
Colours XrgbColours(const IndexedImage& image);

// The sharp filter when the whole factors fit exactly: columns [x0, x1) of row `y` become blocks
// of factorX x factorY pixels in a 32-bit picture whose top left corner is `origin`.
void UpscaleRow(const IndexedImage& image, const Colours& colours, int factorX, int factorY, int y,
                int x0, int x1, std::uint8_t* origin, int pitch);

// Blends two 32-bit pixels of four 8-bit channels, `weight` (0-256) of the second.
std::uint32_t Blend(std::uint32_t a, std::uint32_t b, std::uint32_t weight);

// One axis of the sharp filter: for each of `outputSize` output pixels, the two image pixels (of
// `imageSize`) it reads after a nearest-neighbour upscale by `factor` and a linear fit down, and
// the weight of the second (0-256; 0 when both lie in one image pixel, which is nearly always).
struct SharpTap {
    int first = 0;             // image pixel of the nearer-left (or upper) upscaled pixel
    int second = 0;            // image pixel of the one after it
    std::uint32_t weight = 0;  // of the second
};
std::vector<SharpTap> SharpTaps(int outputSize, int imageSize, int factor);

// The sharp filter in general: nearest neighbour up to whole factors, then a bilinear fit down to
// the picture area, done in one step. Every output pixel blends the two nearest pixels of the
// upscaled picture along each axis; those lie in one image pixel (no blend) except at the edges of
// the blocks, so the picture stays sharp however the area is sized.
class SharpFit {
  public:
    void Prepare(int imageWidth, int imageHeight, const PictureFit& fit);

    int OutputRows() const { return static_cast<int>(rows_.size()); }
    int OutputColumns() const { return static_cast<int>(columns_.size()); }
    // The two image rows output row `j` reads.
    std::pair<int, int> Sources(int j) const {
        const Tap& row = rows_[static_cast<std::size_t>(j)];
        return {row.first, row.second};
    }
    // The output columns that read image columns [x0, x1).
    std::pair<int, int> Columns(int x0, int x1) const {
        return {firstColumn_[static_cast<std::size_t>(x0)],
                lastColumn_[static_cast<std::size_t>(x1 - 1)]};
    }

    // Columns [c0, c1) of output row `j`, into a 32-bit picture whose top left is `origin`.
    void Row(const IndexedImage& image, const Colours& colours, int j, int c0, int c1,
             std::uint8_t* origin, int pitch) const;

  private:
    using Tap = SharpTap;

    std::vector<Tap> columns_;
    std::vector<Tap> rows_;
    std::vector<int> firstColumn_;
    std::vector<int> lastColumn_;
};

// A 4:3 picture of the screen: 1600x1200 takes mode 13h's pixels as whole blocks of 5x6.
constexpr int kFourThreeWidth = 1600;
constexpr int kFourThreeHeight = 1200;

// The screen in RGB at `width` x `height` (a screenshot's 1600x1200) as a 4:3 monitor shows it,
// with the sharp filter.
void FourThreeRgb(const IndexedImage& image, int width, int height, std::vector<std::uint8_t>& rgb);

}  // namespace hosts
