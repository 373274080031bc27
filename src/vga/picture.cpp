// Picture files: a 768-byte palette and a 320x200 image, shown on the screen or read into the back
// buffer.
#include "vga/picture.h"

#include "platform/console.h"
#include "platform/files.h"
#include "platform/process.h"
#include "vga/pixels.h"

namespace vga {

namespace {

constexpr std::uint16_t kSegment = 0x01A2;
constexpr platform::CodePlace kPlacePaletteOpen{kSegment, 0x0052};
constexpr platform::CodePlace kPlacePaletteRead{kSegment, 0x0071};
constexpr platform::CodePlace kPlacePaletteClose{kSegment, 0x0083};
constexpr platform::CodePlace kPlaceShowOpen{kSegment, 0x010C};
constexpr platform::CodePlace kPlaceShowSeek{kSegment, 0x0127};
constexpr platform::CodePlace kPlaceShowRead{kSegment, 0x0148};
constexpr platform::CodePlace kPlaceShowClose{kSegment, 0x015A};
constexpr platform::CodePlace kPlaceBufferOpen{kSegment, 0x01B4};
constexpr platform::CodePlace kPlaceBufferSeek{kSegment, 0x01CF};
constexpr platform::CodePlace kPlaceBufferRead{kSegment, 0x01F0};
constexpr platform::CodePlace kPlaceBufferClose{kSegment, 0x0202};

// Text mode, the message without a line end, exit status 0. The music is left as it is.
[[noreturn]] void MissingPictureStop() {
    SetVideoMode(kModeText80Grey);
    platform::Write("Couldn't find PictureFile");
    platform::Halt(0);
}

// Reads up to `bytes` bytes from byte `offset` of the file straight into `target`, as one read.
void ReadImage(std::string_view name, std::uint8_t* target, platform::CodePlace open,
               platform::CodePlace seek, platform::CodePlace read, platform::CodePlace close) {
    platform::File file;
    platform::CheckIo(platform::Reset(file, name, 1), open);
    platform::CheckIo(platform::Seek(file, kPicturePaletteBytes), seek);
    std::uint32_t delivered = 0;  // a short image is no error; the rest of the target stays
    const std::uint16_t result = platform::BlockRead(file, target, kPictureImageBytes, &delivered);
    platform::CheckIo(result, read);
    platform::CheckIo(platform::Close(file), close);
}

}  // namespace

bool FileExists(std::string_view name) {
    // An empty name never counts as a file, however the platform treats opening it.
    if (name.empty()) return false;
    platform::File file;
    if (platform::Reset(file, name, 1) != platform::kIoOk) return false;
    return platform::Close(file) == platform::kIoOk;
}

void LoadPicturePalette(std::string_view name, Palette& palette) {
    if (!FileExists(name)) MissingPictureStop();
    platform::File file;
    platform::CheckIo(platform::Reset(file, name, 1), kPlacePaletteOpen);
    std::uint32_t delivered = 0;  // a short palette replaces only what the file holds
    platform::CheckIo(platform::BlockRead(file, palette.data(), kPicturePaletteBytes, &delivered),
                      kPlacePaletteRead);
    platform::CheckIo(platform::Close(file), kPlacePaletteClose);
}

void ShowPicture(std::string_view name) {
    // A file shorter than 768 bytes leaves the rest of the scratch palette as zeros (black).
    Palette scratch{};
    LoadPicturePalette(name, scratch);
    SetDacBlock(scratch);  // the colours are in place before the first pixel arrives
    if (!FileExists(name)) MissingPictureStop();
    ReadImage(name, ScreenPage(), kPlaceShowOpen, kPlaceShowSeek, kPlaceShowRead, kPlaceShowClose);
}

void LoadPictureToBuffer() {
    ReadImage("qom4.zuv", BackBuffer(), kPlaceBufferOpen, kPlaceBufferSeek, kPlaceBufferRead,
              kPlaceBufferClose);
}

}  // namespace vga
