// The pictures of a video: the screen as a 4:3 monitor showed it, at 1600x1200 in the encoders'
// planar Y'CbCr 4:2:0 (BT.709, limited range); and the archival master's exact one. Plain C++, no
// libav.
#include "hosts/capture/video_picture.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace hosts {

namespace {

// Rec. 709 luma weights.
constexpr double kRed = 0.2126;
constexpr double kBlue = 0.0722;
constexpr double kGreen = 1.0 - kRed - kBlue;

std::uint8_t Blend(std::uint8_t a, std::uint8_t b, std::uint32_t weight) {
    return static_cast<std::uint8_t>((a * (256 - weight) + b * weight + 128) >> 8);
}

}  // namespace

void VideoPictureMaker::Prepare(int width, int height) {
    width_ = width;
    height_ = height;
    const std::vector<Tap> columns = Taps(kVideoWidth, width);
    rows_ = Taps(kVideoHeight, height);
    // Whole blocks across (mode 13h: 5), as long as a pixel's block fits in a word and the
    // pixels pair up under odd blocks (1600 is even: they do).
    blocks_ = kVideoWidth % width == 0 && kVideoWidth / width <= 8 ? kVideoWidth / width : 0;
    nearest_ = true;
    for (std::size_t x = 0; x < columns.size(); ++x) {
        first_[x] = static_cast<std::uint16_t>(columns[x].first);
        second_[x] = static_cast<std::uint16_t>(columns[x].second);
        weight_[x] = static_cast<std::uint16_t>(columns[x].weight);
        nearest_ = nearest_ && columns[x].weight == 0;
    }
    previous_.assign(static_cast<std::size_t>(width) * height, 0);
    changed_.assign(static_cast<std::size_t>(height), 1);
    drawn_ = false;
}

void VideoPictureMaker::SetColours(const std::array<std::uint8_t, 768>& rgb) {
    rgb_ = rgb;
    coloured_ = true;
    drawn_ = false;
    const auto level = [](double v, long low, long high) {
        return static_cast<std::uint8_t>(std::clamp(std::lround(v), low, high));
    };
    for (std::size_t i = 0; i < 256; ++i) {
        const double r = rgb_[i * 3];
        const double g = rgb_[i * 3 + 1];
        const double b = rgb_[i * 3 + 2];
        const double luma = kRed * r + kGreen * g + kBlue * b;  // 0-255
        y_[i] = level(16 + luma * 219 / 255, 16, 235);
        cb_[i] = level(128 + (b - luma) / (2 * (1 - kBlue)) * 224 / 255, 16, 240);
        cr_[i] = level(128 + (r - luma) / (2 * (1 - kRed)) * 224 / 255, 16, 240);
    }
}

const VideoPictureMaker::Row& VideoPictureMaker::ScaledRow(const IndexedImage& image, int index) {
    Row& row = cache_[static_cast<std::size_t>(index % kRowCache)];
    if (row.index == index) return row;
    const std::uint8_t* in = &image.pixels[static_cast<std::size_t>(index) * width_];
    // A row like the one worked out before it (the blank lines of a text screen, a plain sky)
    // is that one again.
    if (last_ >= 0) {
        const Row& before = cache_[static_cast<std::size_t>(last_ % kRowCache)];
        const std::uint8_t* beforePixels = &image.pixels[static_cast<std::size_t>(last_) * width_];
        if (before.index == last_ && std::memcmp(in, beforePixels, width_) == 0) {
            if (&before != &row) row = before;
            row.index = index;
            last_ = index;
            return row;
        }
    }
    row.index = index;
    last_ = index;
    // The row's colours first, at the image's width; then every output column reads one or two
    // of them (no branch: a weight of 0 blends a pixel with itself).
    for (int x = 0; x < width_; ++x) {
        y0_[x] = y_[in[x]];
        cb0_[x] = cb_[in[x]];
        cr0_[x] = cr_[in[x]];
    }
    if (blocks_ != 0) {
        WholeBlocks(row);
        return row;
    }
    if (nearest_) {
        for (int x = 0; x < kVideoWidth; ++x) row.y[x] = y0_[first_[x]];
        for (int x = 0; x < kVideoWidth / 2; ++x) {
            const int left = first_[2 * x];
            const int right = first_[2 * x + 1];
            row.cb[x] = static_cast<std::uint8_t>((cb0_[left] + cb0_[right] + 1) >> 1);
            row.cr[x] = static_cast<std::uint8_t>((cr0_[left] + cr0_[right] + 1) >> 1);
        }
        return row;
    }
    for (int x = 0; x < kVideoWidth; ++x)
        row.y[x] = Blend(y0_[first_[x]], y0_[second_[x]], weight_[x]);
    for (int x = 0; x < kVideoWidth / 2; ++x) {
        const int l0 = first_[2 * x], l1 = second_[2 * x], lw = weight_[2 * x];
        const int r0 = first_[2 * x + 1], r1 = second_[2 * x + 1], rw = weight_[2 * x + 1];
        row.cb[x] = static_cast<std::uint8_t>(
            (Blend(cb0_[l0], cb0_[l1], lw) + Blend(cb0_[r0], cb0_[r1], rw) + 1) >> 1);
        row.cr[x] = static_cast<std::uint8_t>(
            (Blend(cr0_[l0], cr0_[l1], lw) + Blend(cr0_[r0], cr0_[r1], rw) + 1) >> 1);
    }
    return row;
}

void VideoPictureMaker::WholeBlocks(Row& row) const {
    // Blocks of `blocks_` (at most 8) output columns a pixel, each written as one 8-byte word
    // whose bytes past the block the next one overwrites (the rows have room for the last).
    static_assert(std::endian::native == std::endian::little);
    constexpr std::uint64_t kEach = 0x0101010101010101ULL;
    const int f = blocks_;
    for (int x = 0; x < width_; ++x) {
        const std::uint64_t word = y0_[x] * kEach;
        std::memcpy(row.y + x * f, &word, 8);
    }
    const auto put = [](std::uint8_t* at, std::uint64_t word) { std::memcpy(at, &word, 8); };
    if (f % 2 == 0) {  // a pixel's chroma samples are its own
        for (int x = 0; x < width_; ++x) {
            put(row.cb + x * f / 2, cb0_[x] * kEach);
            put(row.cr + x * f / 2, cr0_[x] * kEach);
        }
        return;
    }
    // Odd blocks: two pixels make `f` chroma samples, the middle one their mean.
    const int half = (f - 1) / 2;
    const std::uint64_t low = (std::uint64_t{1} << (8 * half)) - 1;  // the first pixel's bytes
    const std::uint64_t high = ~((low << 8) | 0xFF);                 // the second's
    const auto pair = [&](const std::array<std::uint8_t, kVideoWidth>& c, int x) {
        const std::uint64_t mean = (c[x] + c[x + 1] + 1U) >> 1;
        return (c[x] * kEach & low) | mean << (8 * half) | (c[x + 1] * kEach & high);
    };
    for (int x = 0; x + 1 < width_; x += 2) {
        put(row.cb + x / 2 * f, pair(cb0_, x));
        put(row.cr + x / 2 * f, pair(cr0_, x));
    }
}

void VideoPictureMaker::Make(const IndexedImage& image, const VideoPlanes& out, bool holdsLast) {
    const bool usable = image.width > 0 && image.height > 0 && image.width <= kVideoWidth &&
                        image.height <= kVideoHeight &&
                        image.pixels.size() >= static_cast<std::size_t>(image.width) * image.height;
    if (!usable) {  // no screen of ours: black
        for (int y = 0; y < kVideoHeight; ++y) {
            std::memset(out.data[0] + static_cast<std::ptrdiff_t>(y) * out.stride[0], 16,
                        kVideoWidth);
        }
        for (int p = 1; p < 3; ++p) {
            for (int y = 0; y < kVideoHeight / 2; ++y) {
                std::memset(out.data[p] + static_cast<std::ptrdiff_t>(y) * out.stride[p], 128,
                            kVideoWidth / 2);
            }
        }
        drawn_ = false;
        return;
    }
    if (image.width != width_ || image.height != height_) Prepare(image.width, image.height);
    if (!coloured_ || image.rgb != rgb_) SetColours(image.rgb);
    // Only the image rows that differ from the last picture are drawn again, when `out` still
    // holds it: most of a scene's rows stay as they were from one frame to the next.
    const bool all = !holdsLast || !drawn_;
    const auto rowBytes = static_cast<std::size_t>(width_);
    for (int y = 0; y < height_; ++y) {
        const std::uint8_t* row = &image.pixels[static_cast<std::size_t>(y) * rowBytes];
        std::uint8_t* last = &previous_[static_cast<std::size_t>(y) * rowBytes];
        const bool differs = std::memcmp(row, last, rowBytes) != 0;
        if (differs) std::memcpy(last, row, rowBytes);
        changed_[static_cast<std::size_t>(y)] = all || differs;
    }
    drawn_ = true;
    for (Row& row : cache_) row.index = -1;
    last_ = -1;

    // Two lines of Y' with the line of chroma between them, each from up to two scaled image rows.
    for (int j = 0; j < kVideoHeight / 2; ++j) {
        const Tap& upper = rows_[static_cast<std::size_t>(2 * j)];
        const Tap& lower = rows_[static_cast<std::size_t>(2 * j + 1)];
        const auto changed = [this](int y) { return changed_[static_cast<std::size_t>(y)] != 0; };
        if (!changed(upper.first) && !changed(upper.second) && !changed(lower.first) &&
            !changed(lower.second)) {
            continue;
        }
        const Row& a = ScaledRow(image, upper.first);
        const Row& b = ScaledRow(image, upper.second);
        const Row& c = ScaledRow(image, lower.first);
        const Row& d = ScaledRow(image, lower.second);
        for (int half = 0; half < 2; ++half) {
            const Tap& tap = half == 0 ? upper : lower;
            const Row& first = half == 0 ? a : c;
            const Row& second = half == 0 ? b : d;
            std::uint8_t* line =
                out.data[0] + static_cast<std::ptrdiff_t>(2 * j + half) * out.stride[0];
            if (tap.weight == 0) {
                std::memcpy(line, first.y, kVideoWidth);
            } else {
                for (int x = 0; x < kVideoWidth; ++x) {
                    line[x] = Blend(first.y[x], second.y[x], tap.weight);
                }
            }
        }
        std::uint8_t* cbLine = out.data[1] + static_cast<std::ptrdiff_t>(j) * out.stride[1];
        std::uint8_t* crLine = out.data[2] + static_cast<std::ptrdiff_t>(j) * out.stride[2];
        if (upper.weight == 0 && lower.weight == 0 && upper.first == lower.first) {
            std::memcpy(cbLine, a.cb, kVideoWidth / 2);
            std::memcpy(crLine, a.cr, kVideoWidth / 2);
            continue;
        }
        for (int x = 0; x < kVideoWidth / 2; ++x) {
            const int cbUpper = Blend(a.cb[x], b.cb[x], upper.weight);
            const int cbLower = Blend(c.cb[x], d.cb[x], lower.weight);
            const int crUpper = Blend(a.cr[x], b.cr[x], upper.weight);
            const int crLower = Blend(c.cr[x], d.cr[x], lower.weight);
            cbLine[x] = static_cast<std::uint8_t>((cbUpper + cbLower + 1) >> 1);
            crLine[x] = static_cast<std::uint8_t>((crUpper + crLower + 1) >> 1);
        }
    }
}

void MakeArchivePicture(const IndexedImage& image, std::uint8_t* bgr0, int stride) {
    const bool whole = image.width > 0 && image.height > 0 && kArchiveWidth % image.width == 0 &&
                       kArchiveHeight % image.height == 0 &&
                       image.pixels.size() >= static_cast<std::size_t>(image.width) * image.height;
    constexpr std::size_t kRowBytes = std::size_t{kArchiveWidth} * 4;
    if (!whole) {
        for (int y = 0; y < kArchiveHeight; ++y) {
            std::memset(bgr0 + static_cast<std::ptrdiff_t>(y) * stride, 0, kRowBytes);
        }
        return;
    }
    std::array<std::array<std::uint8_t, 4>, 256> colours{};
    for (std::size_t i = 0; i < 256; ++i) {
        colours[i] = {image.rgb[i * 3 + 2], image.rgb[i * 3 + 1], image.rgb[i * 3], 0};
    }
    const int across = kArchiveWidth / image.width;
    const int down = kArchiveHeight / image.height;
    for (int y = 0; y < image.height; ++y) {
        std::uint8_t* line = bgr0 + static_cast<std::ptrdiff_t>(y) * down * stride;
        const std::uint8_t* in = &image.pixels[static_cast<std::size_t>(y) * image.width];
        std::uint8_t* at = line;
        for (int x = 0; x < image.width; ++x) {
            const std::array<std::uint8_t, 4>& colour = colours[in[x]];
            for (int i = 0; i < across; ++i, at += 4) std::memcpy(at, colour.data(), 4);
        }
        for (int i = 1; i < down; ++i) std::memcpy(line + i * stride, line, kRowBytes);
    }
}

}  // namespace hosts
