// What a host pays per shown frame: screen conversion to indices and RGB, and PNG encoding (a
// recording's frame, a screenshot's pair).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string_view>

#include "capture/capture.h"
#include "capture/private/png.h"
#include "platform/vga_adapter.h"
#include "screen/screen.h"

namespace {

// Each value fills a run of 45 or 46 neighbouring pixels: i = 0 to 45 give 0, and i = 46 gives 322
// / 321 = 1. The cast keeps the low eight bits, so the values start again from 0 at i = 11740,
// where the quotient reaches 256.
platform::VgaAdapter GraphicsScreen() {
    platform::VgaAdapter adapter;
    adapter.SetMode(platform::kModeGraphics);
    for (int i = 0; i < platform::kVideoBytes; ++i) {
        adapter.VideoMemory()[static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>((i * 7) / 321);
    }
    return adapter;
}

// No mode is set here, so the screen stays in the text mode a new adapter starts in.
platform::VgaAdapter TextScreen() {
    platform::VgaAdapter adapter;
    // The cell's index comes from its address, which works because TextCells hands out the same
    // contiguous cells each time. Cell 25 is Z and cell 26 is A again.
    for (auto& cell : adapter.TextCells())
        cell = {static_cast<std::uint8_t>('A' + (&cell - &adapter.TextCells()[0]) % 26), 0x1F};
    return adapter;
}

// Building the adapter and the image stays outside the loop, so only the capture is timed.
// Argument 0 picks the graphics screen, 1 the text screen.
void BM_CaptureScreen(benchmark::State& state) {
    const platform::VgaAdapter adapter = state.range(0) == 0 ? GraphicsScreen() : TextScreen();
    hosts::IndexedImage image;
    for (auto _ : state) {
        hosts::CaptureScreen(adapter, 3, image);
        benchmark::DoNotOptimize(image.pixels.data());
    }
    state.SetLabel(state.range(0) == 0 ? "mode 13h" : "text mode");
}
BENCHMARK(BM_CaptureScreen)->Arg(0)->Arg(1);

void BM_ToRgb(benchmark::State& state) {
    const platform::VgaAdapter adapter = state.range(0) == 0 ? GraphicsScreen() : TextScreen();
    hosts::IndexedImage image;
    // Captured once, before the timing: the loop measures the colour conversion alone.
    hosts::CaptureScreen(adapter, 3, image);
    std::vector<std::uint8_t> rgb;
    for (auto _ : state) {
        hosts::ToRgb(image, rgb);
        benchmark::DoNotOptimize(rgb.data());
    }
    state.SetLabel(state.range(0) == 0 ? "mode 13h" : "text mode");
}
BENCHMARK(BM_ToRgb)->Arg(0)->Arg(1);

// A fade over an unchanged screen: only the pixels of the changed colours are redrawn. The text
// screen is the DOS prompt's: a few characters on a black page.
void BM_FadeDamage(benchmark::State& state) {
    platform::VgaAdapter adapter = state.range(0) == 0 ? GraphicsScreen() : platform::VgaAdapter{};
    if (state.range(0) != 0) {
        for (const char c : std::string_view("C:\\ZUV>zuv-intro")) {
            adapter.Teletype(static_cast<std::uint8_t>(c), 0x07);
        }
    }
    hosts::IndexedImage shown;
    hosts::CaptureScreen(adapter, 3, shown);
    // A copy, because the new palette must differ from shown.rgb for UpdateShown to find changed
    // colours.
    std::array<std::uint8_t, 768> rgb = shown.rgb;
    hosts::ScreenDamage damage;
    hosts::RowColours colours;
    std::uint8_t level = 0;
    for (auto _ : state) {
        // Starting at 3 leaves colour 0, the first three bytes, as captured. Every other byte
        // moves on by one each pass, wrapping at 256: rgb[3] is 3, then 4.
        for (std::size_t i = 3; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(level + i);
        ++level;
        // The shown pixels are passed as the new screen too, so no pixel differs and the palette
        // alone causes damage.
        hosts::UpdateShown(shown.pixels.data(), rgb, shown, damage, colours);
        benchmark::DoNotOptimize(damage.rows.data());
    }
    state.SetLabel(state.range(0) == 0 ? "mode 13h" : "text mode");
}
BENCHMARK(BM_FadeDamage)->Arg(0)->Arg(1);

void BM_WriteIndexedPng(benchmark::State& state) {
    const platform::VgaAdapter adapter = state.range(0) == 0 ? GraphicsScreen() : TextScreen();
    hosts::IndexedImage image;
    hosts::CaptureScreen(adapter, 3, image);
    // Every pass writes to this one name, so a single file is left to remove, and the file
    // system's work is part of the time.
    const std::string path = (std::filesystem::temp_directory_path() / "zuv-bench.png").string();
    std::string error;
    for (auto _ : state) {
        if (!hosts::WriteIndexedPng(path, image, error)) state.SkipWithError(error.c_str());
    }
    std::filesystem::remove(path);
    state.SetLabel(state.range(0) == 0 ? "mode 13h" : "text mode");
}
BENCHMARK(BM_WriteIndexedPng)->Arg(0)->Arg(1);

// A screenshot's pair: the indexed screen and the 1600x1200 RGB picture of a 4:3 monitor.
void BM_WriteScreenshots(benchmark::State& state) {
    const platform::VgaAdapter adapter = state.range(0) == 0 ? GraphicsScreen() : TextScreen();
    hosts::IndexedImage image;
    hosts::CaptureScreen(adapter, 3, image);
    const std::filesystem::path folder = std::filesystem::temp_directory_path();
    const std::string raw = (folder / "zuv-bench.png").string();
    const std::string wide = (folder / "zuv-bench-4x3.png").string();
    std::string error;
    for (auto _ : state) {
        // Both names are given, so neither picture is skipped and each pass pays for the two.
        if (!hosts::WriteScreenshots(image, raw, wide, error)) state.SkipWithError(error.c_str());
    }
    std::filesystem::remove(raw);
    std::filesystem::remove(wide);
    state.SetLabel(state.range(0) == 0 ? "mode 13h" : "text mode");
}
BENCHMARK(BM_WriteScreenshots)->Arg(0)->Arg(1);

}  // namespace
