// PNG files: indexed screens (exact DAC indices and colours) and RGB pictures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/screen.h"

namespace hosts {

// Rows of `width` indices (with a 768-byte palette) or of `width` RGB triples, as a PNG file's
// bytes in `png`; false when zlib fails. The program and the web build make them alike, with zlib.
bool EncodePng(int width, int height, bool indexed, const std::uint8_t* rows,
               const std::uint8_t* palette, std::vector<std::uint8_t>& png);

// A PNG's bytes into `path`, opened as OpenTarget does, except that an earlier regular file there
// is replaced rather than emptied in place (the reason is in png.cpp); false, and why in
// `error`, when the file cannot be written.
bool WritePngFile(const std::string& path, const std::vector<std::uint8_t>& png,
                  std::string& error);

// EncodePng, then WritePngFile.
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
