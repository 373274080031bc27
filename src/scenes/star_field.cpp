// The star field both scenes share: 80 stars streaming out of a vanishing point.
#include "scenes/star_field.h"

#include "platform/random.h"
#include "vga/pixels.h"
#include "vga/projection.h"

namespace scenes {

namespace {

StarField stars;

constexpr double kDepthStep = 0.1;
constexpr double kNearest = 0.1;
constexpr double kFarthest = 6.3;
// A star lives in colours 0-63; anything of 64 or more stands in front of it.
constexpr std::uint8_t kFirstCoveringColour = 64;

bool OnScreen(std::int16_t x, std::int16_t y) {
    return x >= 0 && x <= 319 && y >= 0 && y <= 199;
}

}  // namespace

StarField& Stars() {
    return stars;
}

void InitStars(std::uint16_t yRange) {
    for (Star& star : stars) {
        // Three draws per star in this order: x, y, depth.
        star.x = static_cast<std::int16_t>(platform::Random(520) - 100);
        star.y = static_cast<std::int16_t>(platform::Random(yRange) - 100);
        star.depth = static_cast<double>(platform::Random(63) + 1) / 10.0;
    }
}

void StepStars(ScreenPoint previousCentre, ScreenPoint currentCentre,
               std::optional<std::int16_t> maxStarY) {
    const vga::Page screen = vga::ScreenPage();
    for (Star& star : stars) {
        // Erase where the previous frame drew it: the previous centre and the depth before this
        // step. The first frame of a scene erases there too, although nothing was drawn yet.
        std::int16_t ex = 0;
        std::int16_t ey = 0;
        vga::ProjectPoint(star.x, star.y, previousCentre.x, previousCentre.y, star.depth, ex, ey);
        if (OnScreen(ex, ey) && vga::GetPixel(ex, ey, screen) < kFirstCoveringColour) {
            vga::PutPixel(ex, ey, 0, screen);
        }

        star.depth -= kDepthStep;
        // The row limit looks at the erase row, so a star shows once below it before it restarts.
        if (star.depth < kNearest || (maxStarY && ey > *maxStarY)) star.depth = kFarthest;

        std::int16_t px = 0;
        std::int16_t py = 0;
        vga::ProjectPoint(star.x, star.y, currentCentre.x, currentCentre.y, star.depth, px, py);
        if (OnScreen(px, py) && vga::GetPixel(px, py, screen) < kFirstCoveringColour) {
            // Ten times the depth: 63 far away down to 1 close by; never 0.
            vga::PutPixel(px, py, static_cast<std::uint8_t>(vga::Round(star.depth * 10)), screen);
        }
    }
}

}  // namespace scenes
