// Scene two: the star field flying along the path over four level meters.
#include "scenes/scene_two.h"

#include "music/driver.h"
#include "platform/files.h"
#include "platform/process.h"
#include "scenes/scene_shape.h"
#include "scenes/scene_state.h"
#include "vga/palette.h"
#include "vga/picture.h"
#include "vga/pixels.h"

namespace scenes {

namespace {

constexpr std::uint16_t kSegment = 0x00C6;
constexpr platform::CodePlace kPlacePathOpen{kSegment, 0x0019};
constexpr platform::CodePlace kPlacePathSkipFirst{kSegment, 0x0047};
constexpr platform::CodePlace kPlacePathSkipSecond{kSegment, 0x0066};
constexpr platform::CodePlace kPlacePathRead{kSegment, 0x0099};
constexpr platform::CodePlace kPlacePathClose{kSegment, 0x00B8};

constexpr std::uint32_t kPathRecordBytes = 4;
constexpr std::uint16_t kStarRows = 400;  // star y from -100 to 299
// The meters: channel 1-4 side by side, each a span of 41 (42 pixels) from its left x.
constexpr std::array<std::int16_t, 4> kMeterX = {76, 118, 160, 202};
constexpr std::int16_t kMeterLength = 41;
constexpr std::uint16_t kMeterBottom = 200;  // level g is screen row 200 - g

// One 4-byte record: x, then y, each a little-endian int16.
PathPoint ReadPathRecord(platform::File& file, platform::CodePlace place) {
    std::array<std::uint8_t, kPathRecordBytes> record{};
    platform::CheckIo(platform::BlockRead(file, record.data(), 1, nullptr), place);
    return PathPoint{static_cast<std::int16_t>(record[0] | (record[1] << 8)),
                     static_cast<std::int16_t>(record[2] | (record[3] << 8))};
}

// The row of level g, in 16-bit arithmetic: levels past 200 give rows off the screen, which the
// spans' clipping drops.
std::int16_t MeterRow(std::uint16_t g) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(kMeterBottom - g));
}

// Moves one meter from level `previous` to level `current`. Both loops run at least once, so an
// unchanged level copies its own row again. Levels are even, so each loop ends on `current`.
void StepMeter(std::int16_t x, std::uint16_t previous, std::uint16_t current) {
    std::uint16_t g = previous;
    if (current < previous) {
        do {
            vga::ClearSpan(x, MeterRow(g), kMeterLength);
            g = static_cast<std::uint16_t>(g - 2);
        } while (g > current);
    } else {
        do {
            vga::CopySpanFromBuffer(x, MeterRow(g), kMeterLength);
            g = static_cast<std::uint16_t>(g + 2);
        } while (g < current);
    }
}

}  // namespace

void LoadFlightPath(FlightPath& path) {
    platform::File file;
    platform::CheckIo(platform::Reset(file, "qom1.zuv", kPathRecordBytes), kPlacePathOpen);
    // Every third record is a path point; the two before it are read and dropped.
    for (PathPoint& point : path) {
        ReadPathRecord(file, kPlacePathSkipFirst);
        ReadPathRecord(file, kPlacePathSkipSecond);
        point = ReadPathRecord(file, kPlacePathRead);
    }
    platform::CheckIo(platform::Close(file), kPlacePathClose);
}

void SampleChannelLevels() {
    ChannelLevels& levels = Levels();
    for (std::size_t c = 0; c < levels.current.size(); ++c) {
        levels.previous[c] = levels.current[c];
        // One reading per channel and frame: the music driver may change the word at any moment,
        // and the even value must come from that one reading so that every meter loop ends.
        const std::uint16_t level = music::ChannelLevel(static_cast<std::uint16_t>(c + 1));
        levels.current[c] = (level % 2 == 0) ? level : static_cast<std::uint16_t>(level + 1);
    }
}

void SceneTwoFrame(SceneTwoState& state, const FlightPath& path) {
    // A pathIndex outside 1-2605 never arises in the scene; it is taken as 1 rather than read
    // outside the path.
    if (state.pathIndex < 1 || state.pathIndex > kPathPoints) state.pathIndex = 1;
    const std::size_t current = state.pathIndex - 1U;
    const std::size_t previous = state.pathIndex == 1 ? kPathPoints - 1U : current - 1U;
    StepStars(path[previous], path[current], std::nullopt);

    SampleChannelLevels();
    const ChannelLevels& levels = Levels();
    for (std::size_t c = 0; c < kMeterX.size(); ++c) {
        StepMeter(kMeterX[c], levels.previous[c], levels.current[c]);
    }

    state.pathIndex = state.pathIndex >= kPathPoints
                          ? std::uint16_t{1}
                          : static_cast<std::uint16_t>(state.pathIndex + 1);
}

void SceneTwo() {
    // Read anew by every call. Static storage, as the original kept it in its data segment: no heap
    // block and no 10 KB on the stack.
    static FlightPath path;
    SceneTwoState state;

    music::LoadTune("qom6.zuv");
    LoadFlightPath(path);
    vga::LoadPictureToBuffer();
    vga::LoadPicturePalette("qom4.zuv", ScenePalette());
    InitStars(kStarRows);
    Levels().current.fill(0);
    state.pathIndex = 1;
    vga::SetDacBlock(ScenePalette());
    // The grey ramp of the stars: entry i gets 64 - i, so 1 is the brightest and 63 the darkest.
    // Entry 0 is given 64, which the DAC keeps as 0: black, as is entry 64.
    for (int i = 0; i <= 64; ++i) {
        const auto grey = static_cast<std::uint8_t>(64 - i);
        vga::SetDacColor(grey, grey, grey, static_cast<std::uint8_t>(i));
    }
    vga::CapturePalette();
    music::SetMusicVolume(64);
    music::StartTune();

    RunFramesAndFadeOut([&state](bool) { SceneTwoFrame(state, path); });
}

}  // namespace scenes
