// Makes the program's icon: a part of one of its own screens, scaled to a square by area averaging
// (a 240x200 part of mode 13h is square as a 4:3 monitor showed it).
#include <png.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

// Succeeds only if the whole text is a non-negative decimal that fits an int; "", "12x", "+5" and
// "-5" all fail. Since value may already be overwritten on failure ("12x" leaves 12), use it only
// after true.
bool Number(std::string_view text, int& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value >= 0;
}

// The share of source pixel [p, p + 1) that output pixel [from, to) covers.
double Overlap(int p, double from, double to) {
    // For p = 2 and the span 1.5 to 2.25, this is 2.25 - 2 = 0.25; the outer max turns the
    // negative result of a disjoint span into 0.
    return std::max(0.0, std::min<double>(p + 1, to) - std::max<double>(p, from));
}

}  // namespace

int main(int argc, char** argv) {
    int left = 0, top = 0, width = 0, height = 0, size = 0;
    // The zero tests come after the parsing, so they see the given values. The three sizes are
    // divisors or extents and can't be 0, while LEFT and TOP may be.
    if (argc != 8 || !Number(argv[2], left) || !Number(argv[3], top) || !Number(argv[4], width) ||
        !Number(argv[5], height) || !Number(argv[6], size) || width == 0 || height == 0 ||
        size == 0) {
        std::fprintf(stderr,
                     "usage: icon SCREEN.png LEFT TOP WIDTH HEIGHT SIZE OUT.png\n"
                     "  the WIDTH x HEIGHT part at LEFT,TOP of SCREEN, as SIZE x SIZE\n");
        return 64;
    }
    png_image in;
    std::memset(&in, 0, sizeof in);
    in.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&in, argv[1])) {
        std::fprintf(stderr, "icon: %s: %s\n", argv[1], in.message);
        return 1;
    }
    // Must be set between the two read calls: the first fills in the file's own format, and
    // PNG_IMAGE_SIZE depends on the one chosen here. The indexing below relies on its 3 bytes per
    // pixel.
    in.format = PNG_FORMAT_RGB;
    std::vector<png_byte> screen(PNG_IMAGE_SIZE(in));
    if (!png_image_finish_read(&in, nullptr, screen.data(), 0, nullptr)) {
        std::fprintf(stderr, "icon: %s: %s\n", argv[1], in.message);
        return 1;
    }
    if (static_cast<png_uint_32>(left + width) > in.width ||
        static_cast<png_uint_32>(top + height) > in.height) {
        std::fprintf(stderr, "icon: the part leaves the %ux%u screen\n", in.width, in.height);
        return 1;
    }
    // Separate steps stretch a part that isn't square to fill the square: 240x200 at size 32 gives
    // 7.5 by 6.25 source pixels per output pixel.
    const double stepX = static_cast<double>(width) / size;
    const double stepY = static_cast<double>(height) / size;
    std::vector<png_byte> icon(static_cast<std::size_t>(size) * size * 3);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const double x0 = left + x * stepX, y0 = top + y * stepY;
            double sum[3] = {}, weight = 0;
            // Never past the part: x0 + stepX can round to just over its edge.
            const double y1 = std::min(y0 + stepY, static_cast<double>(top + height));
            const double x1 = std::min(x0 + stepX, static_cast<double>(left + width));
            for (int sy = static_cast<int>(y0); sy < y1; ++sy) {
                // With left 0 and step 7.5, x = 1 spans 7.5 to 15, so sx runs from 7 to 14; pixel
                // 7 counts half, the others fully.
                for (int sx = static_cast<int>(x0); sx < x1; ++sx) {
                    const double w = Overlap(sx, x0, x0 + stepX) * Overlap(sy, y0, y0 + stepY);
                    const png_byte* pixel =
                        &screen[(static_cast<std::size_t>(sy) * in.width + sx) * 3];
                    for (int c = 0; c < 3; ++c) sum[c] += w * pixel[c];
                    weight += w;
                }
            }
            for (int c = 0; c < 3; ++c) {
                // Dividing by the weight actually gathered keeps a flat colour unchanged, and
                // adding 0.5 makes the cast round to nearest.
                icon[(static_cast<std::size_t>(y) * size + x) * 3 + c] =
                    static_cast<png_byte>(sum[c] / weight + 0.5);
            }
        }
    }
    png_image out;
    std::memset(&out, 0, sizeof out);
    out.version = PNG_IMAGE_VERSION;
    out.width = static_cast<png_uint_32>(size);
    out.height = static_cast<png_uint_32>(size);
    out.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&out, argv[7], 0, icon.data(), 0, nullptr)) {
        std::fprintf(stderr, "icon: %s: %s\n", argv[7], out.message);
        return 1;
    }
    return 0;
}
