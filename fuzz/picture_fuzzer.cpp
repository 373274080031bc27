// Fuzzes the picture loaders: palette, shown picture, picture into the back buffer.
#include "fuzz_common.h"
#include "platform/heap.h"
#include "platform/vga_adapter.h"
#include "vga/picture.h"
#include "vga/pixels.h"

// Passes one input through three loaders in turn, on the same machine. Graphics mode and the back
// buffer are set up first, and a run-time error stop in one loader skips those after it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::RunWithFile("qom4.zuv", data, size, [](testing_support::Rig& rig) {
        rig.machine->vga.SetMode(vga::kModeGraphics);
        vga::BackBuffer() = platform::GetMem(vga::kBackBufferBytes, {0, 0});
        vga::Palette palette{};
        vga::LoadPicturePalette("qom4.zuv", palette);
        vga::LoadPictureToBuffer();
        vga::ShowPicture("QOM4.ZUV");
    });
    return 0;
}
