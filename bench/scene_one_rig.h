// What the scene one benchmarks share: scene one set up on the built data files.
#pragma once

#include <filesystem>

#include "music/driver.h"
#include "platform/heap.h"
#include "platform/vga_adapter.h"
#include "scenes/scene_one.h"
#include "scenes/star_field.h"
#include "support/test_host.h"
#include "vga/font.h"
#include "vga/picture.h"
#include "vga/pixels.h"

namespace bench {

// Scene one set up as its own set-up leaves it before the frame loop, on the built data files.
// The player is never prepared, so only the benchmark writes the level words.
class SceneOneBench {
  public:
    // False when the data files are not built (or scene one could not be set up on them).
    bool SetUp() {
        if (!std::filesystem::exists(std::filesystem::path(ZUV_DATA_DIR) / "QOM2.zuv"))
            return false;
        folder_.CopyBuiltData();
        return rig_.Run([] {
            vga::BackBuffer() = platform::GetMem(vga::kBackBufferBytes, {0, 0});
            music::LoadMusicDriver("qom3.zuv");
            vga::SetVideoMode(vga::kModeGraphics);
            vga::LoadFont("QOM2.zuv");
            scenes::InitStars(240);
            vga::ShowPicture("qom7.zuv");
        }) == -1;
    }

    scenes::SceneOneState& State() { return state_; }
    platform::VgaAdapter& Adapter() { return rig_.machine->vga; }

  private:
    testing_support::DataFolder folder_;
    testing_support::Rig rig_{folder_.Path()};
    scenes::SceneOneState state_;
};

}  // namespace bench
