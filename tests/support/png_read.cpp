// Reads the PNGs the hosts write, for tests: size, palette and pixel indices.
#include "support/png_read.h"

#include <png.h>

#include <cstdio>

namespace testing_support {

// Decodes one PNG with libpng's row-by-row calls: the header fills the size, the palette is copied
// if there is one, then the rows follow top to bottom. No transforms are set, so samples stay as
// the file stores them. It returns false when the file cannot be opened or libpng reports an
// error, and `image` may then be partly filled.
bool ReadPng(const std::string& path, PngImage& image) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here, so a damaged file still gets its structs freed
    // and its handle closed.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    image.width = static_cast<int>(png_get_image_width(png, info));
    image.height = static_cast<int>(png_get_image_height(png, info));
    image.indexed = png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE;
    if (image.indexed) {
        png_colorp colours = nullptr;
        int count = 0;
        png_get_PLTE(png, info, &colours, &count);
        image.palette.clear();
        for (int i = 0; i < count; ++i) {
            image.palette.push_back(colours[i].red);
            image.palette.push_back(colours[i].green);
            image.palette.push_back(colours[i].blue);
        }
    }
    // 320 pixels take 320 bytes as 8-bit indices, 960 as 8-bit RGB.
    const std::size_t stride = png_get_rowbytes(png, info);
    image.pixels.assign(stride * static_cast<std::size_t>(image.height), 0);
    for (int y = 0; y < image.height; ++y) {
        png_read_row(png, image.pixels.data() + stride * static_cast<std::size_t>(y), nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return true;
}

}  // namespace testing_support
