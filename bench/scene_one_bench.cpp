// Scene one's frame cost: stars, bars, levels, and the caption events and wipes as they come.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "levels.h"
#include "scene_one_rig.h"
#include "scenes/scene_one.h"
#include "screen/screen.h"
#include "vga/pixels.h"

namespace {

// Arg 0: the driver silent (every bar at level 0); arg 1: four levels sweeping 0-64 and back, out
// of step, so the bars change row and width every frame. Over 100 frames the loop meets one
// caption event and 40 wiped rows, as the scene does.
void BM_SceneOneFrame(benchmark::State& state) {
    bench::SceneOneBench scene;
    if (!scene.SetUp()) {
        state.SkipWithError("the data files are not built");
        return;
    }
    const bool moving = state.range(0) != 0;
    // Warm up to the steady state: every star has been reset once.
    for (int f = 0; f < 64; ++f) scenes::SceneOneFrame(scene.State(), 139);
    std::uint32_t frame = 0;
    for (auto _ : state) {
        if (moving) bench::SweepLevels(frame);
        scenes::SceneOneFrame(scene.State(), 139);
        benchmark::DoNotOptimize(vga::ScreenPage()[0]);
        ++frame;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SceneOneFrame)->Arg(0)->Arg(1);

// Finding what changed on the whole screen since the frame before, as the window does: every byte
// compared with what it shows.
void BM_SceneOneDamage(benchmark::State& state) {
    bench::SceneOneBench scene;
    if (!scene.SetUp()) {
        state.SkipWithError("the data files are not built");
        return;
    }
    for (int f = 0; f < 64; ++f) scenes::SceneOneFrame(scene.State(), 139);
    hosts::IndexedImage shown;
    hosts::CaptureScreen(scene.Adapter(), 0, shown);
    hosts::ScreenDamage damage;
    hosts::RowColours colours;
    std::uint32_t frame = 0;
    std::size_t runs = 0, pixels = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bench::SweepLevels(frame++);
        scenes::SceneOneFrame(scene.State(), 139);
        state.ResumeTiming();
        hosts::UpdateShown(vga::ScreenPage(), shown.rgb, shown, damage, colours);
        benchmark::DoNotOptimize(damage.rows.data());
        runs += damage.runs.size();
        for (const auto& run : damage.runs)
            pixels += static_cast<std::size_t>(run.last - run.first);
    }
    // What the window then draws, per frame.
    state.counters["runs"] =
        benchmark::Counter(static_cast<double>(runs), benchmark::Counter::kAvgIterations);
    state.counters["pixels"] =
        benchmark::Counter(static_cast<double>(pixels), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SceneOneDamage);

}  // namespace
