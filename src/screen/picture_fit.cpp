// Fitting the machine's picture into a rectangle with sharp pixels.
#include "screen/picture_fit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace hosts {

// Scales a palette image into a 32-bit pixel buffer. FitPicture settles the centred area and the
// whole factors. From there UpscaleRow repeats pixels by whole factors, while SharpFit fills an
// area of any size: Prepare works out through SharpTaps which image pixels each output pixel
// reads, and Row blends them, so Prepare must run first and with the same image size. FourThreeRgb
// runs the SharpFit path from start to end and unpacks the result into RGB bytes.
PictureFit FitPicture(int windowWidth, int windowHeight, int imageWidth, int imageHeight,
                      Aspect aspect) {
    PictureFit fit;
    // Leaves before the divisions below, which need image sizes above 0.
    if (windowWidth <= 0 || windowHeight <= 0 || imageWidth <= 0 || imageHeight <= 0) return fit;
    const int shapeWidth = aspect == Aspect::FourThree ? 4 : imageWidth;
    const int shapeHeight = aspect == Aspect::FourThree ? 3 : imageHeight;
    Rect& area = fit.area;
    // Cross-multiplying compares the two shapes without rounding, and 64 bits keep the products
    // from overflowing. A 640x400 window at 4:3 gives 1920 against 1600, so the height limits: h =
    // 400, w = 1600 / 3 = 533, and x = 53.
    if (std::int64_t{windowWidth} * shapeHeight <= std::int64_t{windowHeight} * shapeWidth) {
        area.w = windowWidth;
        area.h = static_cast<int>(std::int64_t{windowWidth} * shapeHeight / shapeWidth);
    } else {
        area.h = windowHeight;
        area.w = static_cast<int>(std::int64_t{windowHeight} * shapeWidth / shapeHeight);
    }
    // The division can round a side down to 0, as for a window one pixel wide at 4:3 (3 / 4).
    area.w = std::max(area.w, 1);
    area.h = std::max(area.h, 1);
    area.x = (windowWidth - area.w) / 2;
    area.y = (windowHeight - area.h) / 2;
    // Rounded up, so the upscaled picture is at least as large as the area and the fit only has to
    // shrink it. A 320-pixel image in 533 pixels gets (533 + 319) / 320 = 2.
    fit.factorX = std::max(1, (area.w + imageWidth - 1) / imageWidth);
    fit.factorY = std::max(1, (area.h + imageHeight - 1) / imageHeight);
    return fit;
}

Colours XrgbColours(const IndexedImage& image) {
    Colours colours{};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        // Red lands in bits 16-23, green in 8-15 and blue in 0-7, with the top byte 0: 255, 128, 0
        // becomes 0x00FF8000.
        colours[i] = std::uint32_t{image.rgb[i * 3]} << 16 |
                     std::uint32_t{image.rgb[i * 3 + 1]} << 8 | image.rgb[i * 3 + 2];
    }
    return colours;
}

// Draws image columns x0 to x1 - 1 of row y. `origin` is where the image's own top left pixel
// goes, not the span's, and `pitch` counts bytes.
void UpscaleRow(const IndexedImage& image, const Colours& colours, int factorX, int factorY, int y,
                int x0, int x1, std::uint8_t* origin, int pitch) {
    const std::uint8_t* in = &image.pixels[static_cast<std::size_t>(y * image.width)];
    std::uint8_t* firstLine = origin + static_cast<std::ptrdiff_t>(y) * factorY * pitch;
    std::uint32_t* out = reinterpret_cast<std::uint32_t*>(firstLine) + x0 * factorX;
    if (factorX == 2 && factorY == 2) {
        // The common case (a 640x400 window), both lines at once: no library call per run.
        std::uint32_t* below = reinterpret_cast<std::uint32_t*>(firstLine + pitch) + x0 * 2;
        for (int x = x0; x < x1; ++x) {
            const std::uint32_t c = colours[in[x]];
            out[0] = c;
            out[1] = c;
            below[0] = c;
            below[1] = c;
            out += 2;
            below += 2;
        }
        return;
    }
    // Only the first output line is built from the image here; the lines below it are copies.
    if (factorX == 1) {
        for (int x = x0; x < x1; ++x) *out++ = colours[in[x]];
    } else if (factorX == 2) {
        for (int x = x0; x < x1; ++x) {
            const std::uint32_t c = colours[in[x]];
            out[0] = c;
            out[1] = c;
            out += 2;
        }
    } else {
        for (int x = x0; x < x1; ++x) out = std::fill_n(out, factorX, colours[in[x]]);
    }
    const std::size_t bytes = static_cast<std::size_t>(x1 - x0) * factorX * sizeof(std::uint32_t);
    const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(x0) * factorX * 4;
    // Copies just the span, so pixels left and right of it keep their contents. With factorY 1
    // nothing is copied.
    for (int line = 1; line < factorY; ++line) {
        std::memcpy(firstLine + static_cast<std::ptrdiff_t>(line) * pitch + offset,
                    firstLine + offset, bytes);
    }
}

// Mixes two channels per multiplication; `weight` is b's share in 256ths, from 0 to 256. The
// shares add up to 256, so a channel's sum is at most 255 * 256 = 65280 and cannot carry into its
// neighbour. A channel going from 0 to 200 at weight 64 gives 12800 >> 8 = 50.
std::uint32_t Blend(std::uint32_t a, std::uint32_t b, std::uint32_t weight) {
    const std::uint32_t keep = 256 - weight;
    const std::uint32_t evenChannels = ((a & 0x00FF00FFU) * keep + (b & 0x00FF00FFU) * weight) >> 8;
    // These channels were shifted down before multiplying, so their products already stand in the
    // right place and need only the mask.
    const std::uint32_t oddChannels =
        (((a >> 8) & 0x00FF00FFU) * keep + ((b >> 8) & 0x00FF00FFU) * weight);
    return (evenChannels & 0x00FF00FFU) | (oddChannels & 0xFF00FF00U);
}

// The sharp filter in general: nearest neighbour up to whole factors, then a bilinear fit down to
// the picture area, done in one step. Every output pixel blends the two nearest pixels of the
// upscaled picture along each axis; those lie in one image pixel (no blend) except at the edges of

void SharpFit::Prepare(int imageWidth, int imageHeight, const PictureFit& fit) {
    columns_ = SharpTaps(fit.area.w, imageWidth, fit.factorX);
    rows_ = SharpTaps(fit.area.h, imageHeight, fit.factorY);
    // For each image column, the output columns that read it.
    firstColumn_.assign(static_cast<std::size_t>(imageWidth), fit.area.w);
    // Each range starts out empty, from the area's width to 0, so the first output column that
    // reads it sets both ends.
    lastColumn_.assign(static_cast<std::size_t>(imageWidth), 0);
    for (int c = 0; c < fit.area.w; ++c) {
        for (const int x : {columns_[c].first, columns_[c].second}) {
            auto i = static_cast<std::size_t>(x);
            firstColumn_[i] = std::min(firstColumn_[i], c);
            // The end is exclusive, hence c + 1.
            lastColumn_[i] = std::max(lastColumn_[i], c + 1);
        }
    }
    // As ranges: a span of image columns is read by everything from the first output column
    // that reads any of them to the last.
    for (int x = imageWidth - 2; x >= 0; --x) {
        const auto i = static_cast<std::size_t>(x);
        // Going right to left, each entry takes the smallest start of all columns from itself
        // onward. A column that no output reads gets its neighbour's value.
        firstColumn_[i] = std::min(firstColumn_[i], firstColumn_[i + 1]);
    }
    for (std::size_t i = 1; i < lastColumn_.size(); ++i) {
        // With both passes done, image columns a to b are covered by outputs firstColumn_[a] up
        // to, but not including, lastColumn_[b].
        lastColumn_[i] = std::max(lastColumn_[i], lastColumn_[i - 1]);
    }
}

// Writes output columns c0 to c1 - 1 of area row j. `origin` is the area's top left pixel, and c
// counts from there even when c0 is above 0.
void SharpFit::Row(const IndexedImage& image, const Colours& colours, int j, int c0, int c1,
                   std::uint8_t* origin, int pitch) const {
    const Tap& row = rows_[static_cast<std::size_t>(j)];
    const std::uint8_t* top = &image.pixels[static_cast<std::size_t>(row.first * image.width)];
    const std::uint8_t* bottom = &image.pixels[static_cast<std::size_t>(row.second * image.width)];
    std::uint32_t* out =
        reinterpret_cast<std::uint32_t*>(origin + static_cast<std::ptrdiff_t>(j) * pitch);
    // Two equal pixels blend to themselves: most of a text screen is its background.
    const auto sample = [&colours](const std::uint8_t* line, const Tap& tap) {
        const std::uint8_t a = line[tap.first];
        const std::uint8_t b = line[tap.second];
        return tap.weight == 0 || a == b ? colours[a] : Blend(colours[a], colours[b], tap.weight);
    };
    for (int c = c0; c < c1; ++c) {
        const Tap& column = columns_[static_cast<std::size_t>(c)];
        const std::uint32_t upper = sample(top, column);
        // The lower image row has no share here, so it need not be sampled.
        if (row.weight == 0) {
            out[c] = upper;
            continue;
        }
        const std::uint32_t lower = sample(bottom, column);
        out[c] = upper == lower ? upper : Blend(upper, lower, row.weight);
    }
}

// Gives each output pixel two image pixels and the second one's share in 256ths. For 2 image
// pixels at factor 2 and 3 outputs, the centres fall at 0.17, 1.5 and 2.83 of 4 upscaled pixels.
// Only the middle one straddles the edge, with first 0, second 1 and weight 128.
std::vector<SharpTap> SharpTaps(int outputSize, int imageSize, int factor) {
    std::vector<SharpTap> taps(static_cast<std::size_t>(std::max(outputSize, 0)));
    const int upscaled = imageSize * factor;
    for (int j = 0; j < outputSize; ++j) {
        // The centre of output pixel j in upscaled pixels, as a bilinear fit places it.
        const double at = std::clamp((j + 0.5) * upscaled / outputSize - 0.5, 0.0,
                                     static_cast<double>(upscaled - 1));
        const int nearest = static_cast<int>(at);
        // At the far edge `next` stays on the last upscaled pixel instead of running past the
        // image.
        const int next = std::min(nearest + 1, upscaled - 1);
        SharpTap& tap = taps[static_cast<std::size_t>(j)];
        tap.first = nearest / factor;
        tap.second = next / factor;
        // Rounding can bring the weight to 256, which Blend takes as wholly the second pixel.
        tap.weight = tap.first == tap.second
                         ? 0
                         : static_cast<std::uint32_t>(std::lround((at - nearest) * 256.0));
    }
    return taps;
}

void FourThreeRgb(const IndexedImage& image, int width, int height,
                  std::vector<std::uint8_t>& rgb) {
    rgb.assign(static_cast<std::size_t>(width) * height * 3, 0);
    const PictureFit fit = FitPicture(width, height, image.width, image.height, Aspect::FourThree);
    // With no area to draw, the caller gets the zeroed, black picture.
    if (fit.area.w == 0) return;
    const Colours colours = XrgbColours(image);
    SharpFit sharp;
    sharp.Prepare(image.width, image.height, fit);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height, 0);
    // Row counts from the area's corner, so the bars around the area are never written and stay
    // black.
    auto* origin =
        reinterpret_cast<std::uint8_t*>(&pixels[static_cast<std::size_t>(fit.area.y) * width +
                                                static_cast<std::size_t>(fit.area.x)]);
    // The pitch is that of the whole output, 4 bytes a pixel, so each row steps over the side bars
    // too.
    for (int j = 0; j < fit.area.h; ++j) {
        sharp.Row(image, colours, j, 0, fit.area.w, origin, width * 4);
    }
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        rgb[i * 3] = static_cast<std::uint8_t>(pixels[i] >> 16);
        rgb[i * 3 + 1] = static_cast<std::uint8_t>(pixels[i] >> 8);
        rgb[i * 3 + 2] = static_cast<std::uint8_t>(pixels[i]);
    }
}

}  // namespace hosts
