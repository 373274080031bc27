// PNG files: indexed screens (exact DAC indices and colours) and RGB pictures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/screen.h"

namespace hosts {

// Rows of `width` indices (with a 768-byte palette) or of `width` RGB triples, into `path` (opened
// as OpenTarget does); false (and why in `error`) when the file cannot be written. The program and
// the web build write them alike, with zlib.
bool WritePng(const std::string& path, int width, int height, bool indexed,
              const std::uint8_t* rows, const std::uint8_t* palette, std::string& error);

inline bool WriteIndexedPng(const std::string& path, const IndexedImage& image,
                            std::string& error) {
    return WritePng(path, image.width, image.height, true, image.pixels.data(), image.rgb.data(),
                    error);
}

inline bool WriteRgbPng(const std::string& path, int width, int height,
                        const std::vector<std::uint8_t>& rgb, std::string& error) {
    return WritePng(path, width, height, false, rgb.data(), nullptr, error);
}

}  // namespace hosts
