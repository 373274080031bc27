// Scene two's frame cost: one whole frame body, and the star step alone.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>

#include "levels.h"
#include "music/driver.h"
#include "music/driver_format.h"
#include "platform/heap.h"
#include "platform/vga_adapter.h"
#include "scenes/scene_two.h"
#include "scenes/star_field.h"
#include "support/test_host.h"
#include "vga/picture.h"
#include "vga/pixels.h"

namespace {

// Scene two set up as the intro leaves it before its frame loop, on the built data files. The
// player is never prepared, so only the benchmark writes the level words.
class SceneTwoBench {
  public:
    // False when the data files are not built.
    bool SetUp() {
        if (!std::filesystem::exists(std::filesystem::path(ZUV_DATA_DIR) / "qom1.zuv"))
            return false;
        folder_.CopyBuiltData();
        return rig_.Run([this] {
            vga::BackBuffer() = platform::GetMem(vga::kBackBufferBytes, {0, 0});
            music::LoadMusicDriver("qom3.zuv");
            vga::SetVideoMode(vga::kModeGraphics);
            scenes::LoadFlightPath(path_);
            vga::LoadPictureToBuffer();
            scenes::InitStars(400);
        }) == -1;
    }

    scenes::FlightPath& Path() { return path_; }
    scenes::SceneTwoState& State() { return state_; }

  private:
    testing_support::DataFolder folder_;
    testing_support::Rig rig_{folder_.Path()};
    scenes::FlightPath path_{};
    scenes::SceneTwoState state_;
};

// Arg 0: the driver silent (each meter copies one off-screen row); arg 1: four levels sweeping 0-64
// and back, out of step, so every frame moves each meter by a few rows.
void BM_SceneTwoFrame(benchmark::State& state) {
    SceneTwoBench scene;
    if (!scene.SetUp()) {
        state.SkipWithError("the data files are not built");
        return;
    }
    const bool moving = state.range(0) != 0;
    // Warm up to the steady state: every star has been reset once.
    for (int f = 0; f < 64; ++f) scenes::SceneTwoFrame(scene.State(), scene.Path());
    std::uint32_t frame = 0;
    for (auto _ : state) {
        if (moving) bench::SweepLevels(frame);
        scenes::SceneTwoFrame(scene.State(), scene.Path());
        benchmark::DoNotOptimize(vga::ScreenPage()[0]);
        ++frame;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SceneTwoFrame)->Arg(0)->Arg(1);

// The star field alone: 80 stars, 160 projections, about a fixed centre.
void BM_StepStars(benchmark::State& state) {
    testing_support::DataFolder folder;
    testing_support::Rig rig(folder.Path());
    rig.machine->vga.SetMode(vga::kModeGraphics);
    scenes::InitStars(400);
    const scenes::ScreenPoint centre{160, 100};
    for (int f = 0; f < 64; ++f) scenes::StepStars(centre, centre, std::nullopt);
    for (auto _ : state) {
        scenes::StepStars(centre, centre, std::nullopt);
        benchmark::DoNotOptimize(vga::ScreenPage()[0]);
    }
    state.SetItemsProcessed(state.iterations() * scenes::kStarCount);
}
BENCHMARK(BM_StepStars);

}  // namespace
