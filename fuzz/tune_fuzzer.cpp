// Fuzzes tune loading and playing through the player, behind our own driver file.
#include "driver_file.h"
#include "fuzz_common.h"
#include "music/driver.h"

// Plays the input as a tune between a full driver start and shutdown; the driver must be loaded,
// initialised and started before the tune is. A run-time error stop skips the remaining calls.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::RunWithFile("qom5.zuv", data, size,
                         [](testing_support::Rig& rig) {
                             music::LoadMusicDriver("qom3.zuv");
                             music::InitMusicDriver();
                             music::StartMusicDriver();
                             music::LoadTune("qom5.zuv");
                             music::StartTune();
                             // Time is advanced by hand while the tune plays, before StopTune.
                             rig.host.TimePassed(0, 50'000);  // 2400 frames of sound
                             music::StopTune();
                             music::UnloadTune();
                             music::FreeMusicDriver();
                         },
                         {{"qom3.zuv", mkdata::MakeDriverFile()}});
    return 0;
}
