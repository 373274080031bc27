// What a video recording pays per frame on its writer thread before the encoder: the screen made
// into a 1600x1200 Y'CbCr picture.
#include <benchmark/benchmark.h>

#include <vector>

#include "capture/private/video_picture.h"
#include "platform/vga_adapter.h"
#include "screen/screen.h"

namespace {

void BM_VideoPicture(benchmark::State& state) {
    platform::VgaAdapter adapter;
    if (state.range(0) != 1) {
        adapter.SetMode(platform::kModeGraphics);  // also for 2
        for (int i = 0; i < platform::kVideoBytes; ++i) {
            adapter.VideoMemory()[static_cast<std::size_t>(i)] =
                static_cast<std::uint8_t>((i * 7) / 321);
        }
    } else {  // the closing screen: three lines of text
        auto& cells = adapter.TextCells();
        for (std::size_t i = 0; i < 3 * 80; ++i) {
            cells[i] = {static_cast<std::uint8_t>('A' + i % 26), 0x0F};
        }
    }
    hosts::IndexedImage image;
    hosts::CaptureScreen(adapter, 3, image);
    std::vector<std::uint8_t> y(hosts::kVideoWidth * hosts::kVideoHeight);
    std::vector<std::uint8_t> cb(y.size() / 4), cr(y.size() / 4);
    const hosts::VideoPlanes planes{
        {y.data(), cb.data(), cr.data()},
        {hosts::kVideoWidth, hosts::kVideoWidth / 2, hosts::kVideoWidth / 2}};
    hosts::VideoPictureMaker maker;
    // 2: over the last picture, a mode 13h frame of which a fifth of the rows changed (about
    // what a scene-one frame changes: stars all over, bars).
    const bool partly = state.range(0) == 2;
    std::uint32_t tick = 0;
    for (auto _ : state) {
        if (partly) {
            ++tick;  // a pixel takes a new value each time: it last changed 320 ticks ago
            for (int row = 0; row < 200; row += 5) {
                image.pixels[static_cast<std::size_t>(row * 320 + tick % 320)] =
                    static_cast<std::uint8_t>(tick);
            }
        }
        maker.Make(image, planes, partly);
        benchmark::DoNotOptimize(y.data());
        benchmark::ClobberMemory();
    }
    state.SetLabel(state.range(0) == 1 ? "text mode"
                   : partly            ? "mode 13h, 40 rows changed"
                                       : "mode 13h");
}
BENCHMARK(BM_VideoPicture)->Arg(0)->Arg(1)->Arg(2);

}  // namespace
