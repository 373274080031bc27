// Drawing what changed on the screen into a 32-bit picture, as the window's CPU path and the page
// do: scene one's frames at the window's and the page's usual sizes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "levels.h"
#include "scene_one_rig.h"
#include "scenes/scene_one.h"
#include "screen/screen.h"
#include "screen/screen_drawer.h"

namespace {

struct Size {
    int width;
    int height;
    hosts::Aspect aspect;
};
// 0: a 640x400 window with square pixels (2x2 blocks); 1: 1600x1200, 4:3 (5x6 blocks, the page
// full screen); 2: 1280x960, 4:3 (the smooth fit down).
constexpr Size kSizes[] = {{640, 400, hosts::Aspect::Square},
                           {1600, 1200, hosts::Aspect::FourThree},
                           {1280, 960, hosts::Aspect::FourThree}};

void BM_SceneOneDraw(benchmark::State& state) {
    bench::SceneOneBench scene;
    if (!scene.SetUp()) {
        state.SkipWithError("the data files are not built, or scene one could not be set up");
        return;
    }
    for (int f = 0; f < 64; ++f) scenes::SceneOneFrame(scene.State(), 139);
    const Size size = kSizes[state.range(0)];
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size.width) * size.height * 4);
    const hosts::PixelTarget target{pixels.data(), size.width * 4, size.width, size.height,
                                    hosts::PixelLayout{}};
    hosts::ShownScreen shown;
    hosts::ScreenDrawer drawer(size.aspect);
    std::uint64_t retrace = 1;
    {
        const hosts::ScreenDamage& damage = shown.Update(scene.Adapter(), retrace++);
        drawer.Draw(shown.Image(), damage.all, damage.runs, target, true);
    }
    std::uint32_t frame = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bench::SweepLevels(frame++);
        scenes::SceneOneFrame(scene.State(), 139);
        const hosts::ScreenDamage& damage = shown.Update(scene.Adapter(), retrace++);
        state.ResumeTiming();
        const hosts::Rect changed =
            drawer.Draw(shown.Image(), damage.all, damage.runs, target, false);
        benchmark::DoNotOptimize(changed);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_SceneOneDraw)->DenseRange(0, 2);

}  // namespace
