// Fuzzes the music driver loader and every entry call into whatever it loaded.
#include "fuzz_common.h"
#include "music/driver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::RunWithFile("qom3.zuv", data, size, [](testing_support::Rig& rig) {
        music::LoadMusicDriver("qom3.zuv");
        music::InitMusicDriver();
        music::StartMusicDriver();
        music::LoadTune("qom5.zuv");
        music::SetMusicVolume(64);
        music::StartTune();
        rig.host.TimePassed(0, 20'000);
        for (std::uint16_t ch = 0; ch <= 5; ++ch) music::ChannelLevel(ch);
        music::StopTune();
        music::UnloadTune();
        music::FreeMusicDriver();
    });
    return 0;
}
