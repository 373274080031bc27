// Fuzzes the music driver loader and the driver's whole life behind the player's gates.
#include <algorithm>
#include <filesystem>

#include "fuzz_common.h"
#include "music/driver.h"
#include "platform/clock.h"
#include "support/driver_files.h"

namespace {

// The driver calls of a whole run of the intro, in its order, with the sound rendered as machine
// time passes: both scenes with their frames and fades, the free, and the closing ramp after it.
void WholeRun() {
    music::LoadMusicDriver("qom3.zuv");
    music::InitMusicDriver();
    music::StartMusicDriver();
    platform::Delay(64 * 10);
    for (const bool sceneTwo : {false, true}) {
        music::LoadTune(sceneTwo ? "qom6.zuv" : "qom5.zuv");
        if (sceneTwo) music::SetMusicVolume(64);
        music::StartTune();
        for (int frame = 0; frame < 30 + 64; ++frame) {
            platform::WaitRetrace();
            for (std::uint16_t ch = 0; ch <= 5; ++ch) music::ChannelLevel(ch);
            if (frame >= 30) music::SetMusicVolume(static_cast<std::uint16_t>(64 + 30 - frame));
        }
        music::StopTune();
        music::UnloadTune();
    }
    music::FreeMusicDriver();
    platform::Delay(63 * 20);
}

std::vector<std::pair<std::string, std::vector<std::uint8_t>>> BuiltTunes() {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> tunes;
    for (const char* name : {"qom5.zuv", "qom6.zuv"}) {
        tunes.emplace_back(name,
                           testing_support::ReadBytes(std::filesystem::path(ZUV_DATA_DIR) / name));
    }
    return tunes;
}

}  // namespace

// The input is run twice: as the driver file itself (the loader, the descrambler, far calls into
// whatever it holds), and with its first 14 bytes as the entry table in front of our own body, so
// that entries pointing anywhere (0, odd, past the block, at the status block, at other gates,
// swapped) meet real gates, a playing tune and the player's status block.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto tunes = BuiltTunes();
    const auto run = [](testing_support::Rig&) { WholeRun(); };
    fuzzing::RunWithFile("qom3.zuv", data, size, run, tunes);
    const std::vector<std::uint8_t> file =
        testing_support::DamagedDriverFile([&](testing_support::DriverTable& table, auto&) {
            for (std::size_t k = 0; k < table.size(); ++k) {
                const std::uint8_t low = 2 * k < size ? data[2 * k] : 0;
                const std::uint8_t high = 2 * k + 1 < size ? data[2 * k + 1] : 0;
                table[k] = static_cast<std::uint16_t>(low | (high << 8));
            }
        });
    fuzzing::RunWithFile("qom3.zuv", file.data(), file.size(), run, tunes);
    return 0;
}
