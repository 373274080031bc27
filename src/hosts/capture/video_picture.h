// The pictures of a video: the screen as a 4:3 monitor showed it, at 1600x1200 in the encoders'
// planar Y'CbCr 4:2:0 (BT.709, limited range); and the archival master's exact one. Plain C++, no
// libav.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "hosts/picture_fit.h"
#include "hosts/screen.h"

namespace hosts {

// The picture of a 4:3 monitor at a whole vertical factor of the 200 (or 400) scan lines, so that
// the edges of the pixels stay sharp: mode 13h's 320x200 as blocks of 5x6, text mode's 720x400
// three times as high and fitted across as the window does it (nearest neighbour to three times
// as wide, then a smooth fit down).
constexpr int kVideoWidth = kFourThreeWidth;
constexpr int kVideoHeight = kFourThreeHeight;

// Where one picture goes in the encoder's form: planar 8-bit Y'CbCr 4:2:0, BT.709 with limited
// range (Y' 16-235), the two chroma planes at half the width and height.
struct VideoPlanes {
    std::uint8_t* data[3] = {};
    int stride[3] = {};
};

// Makes the pictures of a recording. It keeps what it worked out for the last screen (colour
// tables, scaling taps, the image itself), so that a frame costs the rows that changed.
class VideoPictureMaker {
  public:
    // The screen into `out`. With `holdsLast`, `out` holds the picture this maker made last (as
    // an encoder's frame does): then only what changed is drawn.
    void Make(const IndexedImage& image, const VideoPlanes& out, bool holdsLast = false);

  private:
    static constexpr int kRowCache = 4;  // the image rows a chroma line may read, at most
    using Tap = SharpTap;
    // One image row scaled across, in the three components (chroma already halved across), and
    // room for a word written at the last pixel.
    struct Row {
        int index = -1;
        std::uint8_t y[kVideoWidth + 8];
        std::uint8_t cb[kVideoWidth / 2 + 8];
        std::uint8_t cr[kVideoWidth / 2 + 8];
    };

    // Nearest neighbour up to a whole factor at least as large, then a linear fit down: an output
    // pixel blends two image pixels only where it meets the edge between two of them.
    static std::vector<Tap> Taps(int outputSize, int imageSize) {
        return SharpTaps(outputSize, imageSize,
                         std::max(1, (outputSize + imageSize - 1) / imageSize));
    }
    void Prepare(int width, int height);
    void SetColours(const std::array<std::uint8_t, 768>& rgb);
    const Row& ScaledRow(const IndexedImage& image, int index);
    void WholeBlocks(Row& row) const;

    int width_ = 0;
    int height_ = 0;
    // Across: the two image columns and the weight of the second, for each output column.
    std::array<std::uint16_t, kVideoWidth> first_{}, second_{}, weight_{};
    int blocks_ = 0;         // output columns a pixel, when whole and at most 8; else 0
    bool nearest_ = true;    // every weight is 0 (whole factors)
    std::vector<Tap> rows_;  // down: for each output line
    bool coloured_ = false;
    std::array<std::uint8_t, 768> rgb_{};
    std::array<std::uint8_t, 256> y_{}, cb_{}, cr_{};
    bool drawn_ = false;  // previous_ is what the last picture shows
    std::vector<std::uint8_t> previous_;
    std::vector<std::uint8_t> changed_;                           // for each image row
    std::array<std::uint8_t, kVideoWidth> y0_{}, cb0_{}, cr0_{};  // a row's colours
    std::array<Row, kRowCache> cache_;  // rows of the frame being made, by index % kRowCache
    int last_ = -1;                     // the row worked out last
};

// The archival master's picture: the one size at which both kinds of screen are whole blocks of
// pixels, mode 13h's 320x200 as blocks of 9x2 and text mode's 720x400 as blocks of 4x1, so that
// each pixel of a screen is its block, unblended; shown at 4:3 (pixels 5/27 as wide as high).
constexpr int kArchiveWidth = 2880;
constexpr int kArchiveHeight = 400;

// The screen into `bgr0`: kArchiveHeight rows `stride` bytes apart, each pixel the colour of its
// DAC entry as the screen's PNG holds it, in bytes B, G, R and an unused 0. A screen of another
// size (none: a recording without a picture) is black.
void MakeArchivePicture(const IndexedImage& image, std::uint8_t* bgr0, int stride);

}  // namespace hosts
