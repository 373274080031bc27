// Fuzzes the font loader and drawing with whatever it loaded.
#include "fuzz_common.h"
#include "platform/heap.h"
#include "vga/font.h"
#include "vga/pixels.h"

// Loads the input as the font and draws two strings into the back buffer, which must be allocated
// first; one starts left of column 0, the other near the right edge.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::RunWithFile("QOM2.zuv", data, size, [](testing_support::Rig&) {
        vga::BackBuffer() = platform::GetMem(vga::kBackBufferBytes, {0, 0});
        vga::LoadFont("qom2.zuv");
        vga::DrawText(-7, 150, "Press key", vga::BackBuffer());
        vga::DrawText(300, 190, "stinkar", vga::BackBuffer());
        vga::FreeFont();
    });
    return 0;
}
