// Runs N frames of one scene after its set-up, silently: callgrind's instruction count of two runs
// with different N gives the cost of one frame. Usage: frame_cost 1|2 FRAMES
#include <cstdio>
#include <cstdlib>
#include <string>

#include "music/driver.h"
#include "platform/heap.h"
#include "scenes/scene_one.h"
#include "scenes/scene_two.h"
#include "scenes/star_field.h"
#include "support/test_host.h"
#include "vga/font.h"
#include "vga/pixels.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: frame_cost 1|2 FRAMES\n");
        return 2;
    }
    const int scene = std::atoi(argv[1]);
    const long frames = std::atol(argv[2]);
    testing_support::DataFolder folder;
    folder.CopyBuiltData();
    testing_support::Rig rig(folder.Path(), 256000, 5, false);
    rig.machine->vga.SetMode(0x13);
    static scenes::FlightPath path;
    const int status = rig.Run([scene] {
        vga::BackBuffer() = platform::GetMem(vga::kBackBufferBytes, {0, 0});
        if (scene == 1) {
            vga::LoadFont("QOM2.zuv");
        } else {
            scenes::LoadFlightPath(path);
        }
    });
    if (status != -1) return 1;
    scenes::InitStars(scene == 1 ? 240 : 400);
    scenes::SceneOneState one;
    scenes::SceneTwoState two;
    for (long n = 0; n < frames; ++n) {
        if (scene == 1) {
            scenes::SceneOneFrame(one, 139);
        } else {
            scenes::SceneTwoFrame(two, path);
        }
    }
    return 0;
}
