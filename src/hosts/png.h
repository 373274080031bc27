// PNG files through libpng: indexed screens (exact DAC indices and colours) and RGB pictures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/screen.h"

namespace hosts {

// Both return false (and say why in `error`) when the file cannot be written.
bool WriteIndexedPng(const std::string& path, const IndexedImage& image, std::string& error);
bool WriteRgbPng(const std::string& path, int width, int height,
                 const std::vector<std::uint8_t>& rgb, std::string& error);

}  // namespace hosts
