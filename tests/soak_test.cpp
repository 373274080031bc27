// A million frames of each scene: nothing grows, nothing drifts (the caption index wraps many
// times, the path loops, the centre turns).
#include <gtest/gtest.h>

#include <fstream>

#include "music/driver.h"
#include "platform/heap.h"
#include "scenes/scene_one.h"
#include "scenes/scene_two.h"
#include "scenes/star_field.h"
#include "support/test_host.h"
#include "vga/font.h"
#include "vga/pixels.h"

namespace {

using testing_support::DataFolder;
using testing_support::Rig;

constexpr int kFrames = 1'000'000;
constexpr int kEarly = 10'000;

long ResidentPages() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident;
}

// Where the centre of scene one is after n frames: 160 down to -1, up to 321, down again...
std::int16_t CentreAfter(long n) {
    // Frames 1-161 move it to -1 (160 - n); then it climbs 322 steps to 321 and falls 322 back.
    if (n <= 161) return static_cast<std::int16_t>(160 - n);
    const long phase = (n - 161) % 644;
    return static_cast<std::int16_t>(phase <= 322 ? -1 + phase : 321 - (phase - 322));
}

class Soak : public ::testing::Test {
  protected:
    Soak() {
        folder.CopyBuiltData();
        EXPECT_EQ(rig.Run([] {
            music::LoadMusicDriver("qom3.zuv");
            vga::BackBuffer() = platform::GetMem(vga::kBackBufferBytes, {0, 0});
        }),
                  -1);
        rig.machine->vga.SetMode(0x13);
    }
    DataFolder folder;
    Rig rig{folder.Path(), 256000, 5, false};
};

TEST_F(Soak, SceneOneFrames) {
    ASSERT_EQ(rig.Run([] { vga::LoadFont("QOM2.zuv"); }), -1);
    scenes::InitStars(240);
    scenes::SceneOneState state;
    long early = 0;
    std::uint32_t heapEarly = 0;
    for (long n = 1; n <= kFrames; ++n) {
        scenes::SceneOneFrame(state, 139);
        ASSERT_EQ(state.centreX, CentreAfter(n)) << n;
        if (n == kEarly) {
            early = ResidentPages();
            heapEarly = rig.machine->heap.Used();
        }
    }
    // 10000 caption events: the 8-bit index has wrapped 39 times, the wipe is idle at frame 40 of
    // 100.
    EXPECT_EQ(state.captionIndex, static_cast<std::uint8_t>(kFrames / 100));
    EXPECT_EQ(state.captionTimer, 100);  // the next frame is the next caption event
    EXPECT_EQ(state.wipeStep, 0);
    EXPECT_EQ(rig.machine->heap.Used(), heapEarly);
    EXPECT_LE(ResidentPages() - early, 16);
}

TEST_F(Soak, SceneTwoFrames) {
    static scenes::FlightPath path;
    ASSERT_EQ(rig.Run([] { scenes::LoadFlightPath(path); }), -1);
    scenes::InitStars(400);
    scenes::SceneTwoState state;
    long early = 0;
    std::uint32_t heapEarly = 0;
    for (long n = 1; n <= kFrames; ++n) {
        scenes::SceneTwoFrame(state, path);
        ASSERT_EQ(state.pathIndex, n % scenes::kPathPoints + 1) << n;
        if (n == kEarly) {
            early = ResidentPages();
            heapEarly = rig.machine->heap.Used();
        }
    }
    EXPECT_EQ(rig.machine->heap.Used(), heapEarly);
    EXPECT_LE(ResidentPages() - early, 16);
}

}  // namespace
