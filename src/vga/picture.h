// Picture files: a 768-byte palette and a 320x200 image, shown on the screen or read into the back
// buffer.
#pragma once

#include <string_view>

#include "vga/palette.h"

namespace vga {

constexpr int kPicturePaletteBytes = 768;
constexpr int kPictureImageBytes = 64000;

// True when the name is not empty and the file opens and closes; never stops the run.
bool FileExists(std::string_view name);
// Reads up to 768 bytes into `palette`; a missing file is the missing-picture stop.
void LoadPicturePalette(std::string_view name, Palette& palette);
// The file's palette to the DAC, then its image straight into video memory.
void ShowPicture(std::string_view name);
// The image of "qom4.zuv" into the BackBuffer (no existence test: a missing file is error 2).
void LoadPictureToBuffer();

}  // namespace vga
