// Reads the PNGs the hosts write, for tests: size, palette and pixel indices.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

struct PngImage {
    int width = 0;
    int height = 0;
    bool indexed = false;
    std::vector<std::uint8_t> pixels;   // indices (indexed) or RGB triples
    std::vector<std::uint8_t> palette;  // RGB triples
};

bool ReadPng(const std::string& path, PngImage& image);

}  // namespace testing_support
