// The page's picture of the machine's screen: what changed since the browser last drew it, and
// the screen fitted 4:3 with sharp pixels into the canvas's own pixels, drawing only that.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/vga_adapter.h"
#include "screen/picture_fit.h"
#include "screen/screen.h"
#include "screen/screen_drawer.h"

namespace hosts {

class PageScreen {
  public:
    // The screen as it stands at retrace `number` (the text cursor blinks with it). True when
    // anything changed since the last call.
    bool Update(const platform::VgaAdapter& adapter, std::uint64_t number);

    // The screen shown last, as the machine showed it, and the retrace it was shown at.
    const IndexedImage& Shown() const { return screen_.Image(); }
    std::uint64_t ShownRetrace() const { return screen_.Retrace(); }
    bool HasScreen() const { return screen_.HasScreen(); }

    // Brings the RGBA picture of `width` x `height` pixels (the canvas) up to the screen: the
    // screen 4:3 in the middle, black bars beside it, sharp pixels (nearest neighbour to whole
    // factors, one smooth fit down). Only what changed since the last Draw is drawn; the
    // rectangle returned covers it (empty: nothing changed). A new size draws everything.
    Rect Draw(int width, int height);
    // The picture: width x height pixels of R, G, B, A bytes, row after row.
    const std::uint8_t* Pixels() const { return pixels_.data(); }

  private:
    // The screen as shown, and what changed in it since the last Draw.
    ShownScreen screen_;
    std::vector<ScreenDamage::Run> dirtyRuns_;
    bool dirtyAll_ = true;

    // The canvas's picture.
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> pixels_;
    ScreenDrawer drawer_{Aspect::FourThree};
};

}  // namespace hosts
