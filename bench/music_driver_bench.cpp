// The music driver's player: the cost of rendering a second of each tune, as a host pulls it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "music/driver_format.h"
#include "music_driver/music_driver.h"
#include "support/test_host.h"

namespace {

// Byte offset of the status block inside the 256-byte block below. The volume store and the
// prepare call must use the same one.
constexpr std::uint16_t kStatus = 0x80;

// 48000 frames through Render in chunks of 256, the tune looping as in a scene.
void BM_RenderOneSecond(benchmark::State& state, const char* tune) {
    testing_support::DataFolder folder;
    folder.CopyBuiltData();
    if (!std::filesystem::exists(folder.Path() / tune)) {
        state.SkipWithError("the tune is not built");
        return;
    }
    testing_support::Rig rig(folder.Path());
    // Zero filled, so the volume word would read 0 without the store below. The alignment and the
    // even offset satisfy atomic_ref's need for an aligned word.
    alignas(16) std::array<std::uint8_t, 256> block{};
    std::atomic_ref<std::uint16_t>(
        *reinterpret_cast<std::uint16_t*>(block.data() + kStatus + music::kVolumeWord * 2))
        .store(64);
    music_driver::MusicDriver player(rig.host);
    // The registers go by reference, so the caller can read the carry flag a gate leaves.
    const auto call = [&](std::uint8_t operation, std::uint16_t operand,
                          platform::Registers& regs) {
        player.RunGate(platform::Gate{operation, operand}, regs, block.data(), block.size());
    };
    platform::Registers regs;
    call(music::kOpPrepare, kStatus, regs);
    const std::string name = tune;
    regs.pointer = reinterpret_cast<const std::uint8_t*>(name.c_str());
    // Counts the terminating zero as well: 9 for "qom5.zuv".
    regs.pointerLimit = name.size() + 1;
    call(music::kOpLoadTune, 0, regs);
    if (regs.carry) {
        state.SkipWithError("the tune does not load");
        return;
    }
    call(music::kOpStartTune, 0, regs);

    // Two samples per stereo frame. Each chunk overwrites the one before.
    std::vector<std::int16_t> buffer(music_driver::kChunkFrames * 2);
    for (auto _ : state) {
        // 48000 frames make 187 chunks of 256 and a last one of 128. The player keeps its place
        // between iterations, so each pass renders the next second of the tune.
        for (std::size_t left = platform::kAudioRateHz; left > 0;) {
            const std::size_t frames = std::min(left, music_driver::kChunkFrames);
            player.Render(buffer.data(), frames);
            left -= frames;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    // Items are sound frames, so the reported rate divided by 48000 is the speed against real
    // time.
    state.SetItemsProcessed(state.iterations() * platform::kAudioRateHz);
    call(music::kOpUnloadTune, 0, regs);
}

BENCHMARK_CAPTURE(BM_RenderOneSecond, qom5, "qom5.zuv")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderOneSecond, qom6, "qom6.zuv")->Unit(benchmark::kMillisecond);

}  // namespace
