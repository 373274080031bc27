// Fuzzes the flight path loader and a few frames of flight along what it loaded.
#include "fuzz_common.h"
#include "scenes/scene_two.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::RunWithFile("qom1.zuv", data, size, [](testing_support::Rig& rig) {
        rig.machine->vga.SetMode(0x13);
        static scenes::FlightPath path;
        scenes::LoadFlightPath(path);
        scenes::InitStars(400);
        scenes::SceneTwoState state;
        for (int frame = 0; frame < 3; ++frame) {
            state.pathIndex = static_cast<std::uint16_t>(1 + (frame * 977) % scenes::kPathPoints);
            scenes::StepStars(path[0], path[state.pathIndex - 1U], std::nullopt);
        }
    });
    return 0;
}
