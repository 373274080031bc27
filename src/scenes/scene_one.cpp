// Scene one: the level bars, the sweeping star field and the captions over the first picture.
#include "scenes/scene_one.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "music/driver.h"
#include "scenes/captions.h"
#include "scenes/scene_shape.h"
#include "scenes/scene_state.h"
#include "scenes/star_field.h"
#include "vga/font.h"
#include "vga/palette.h"
#include "vga/picture.h"
#include "vga/pixels.h"
#include "vga/projection.h"

namespace scenes {

namespace {

constexpr std::uint16_t kStarRows = 240;  // star y from -100 to 139
constexpr std::int16_t kFrameStarLimit = 139;
constexpr std::int16_t kFadeStarLimit = 150;

// Each bar is a segment of the plane at plane y 200, seen at a depth that follows its channel.
struct Bar {
    std::int16_t left;
    std::int16_t right;
};
constexpr std::array<Bar, 4> kBars = {{{60, 100}, {110, 150}, {160, 200}, {210, 250}}};
constexpr std::int16_t kBarPlaneY = 200;
// The bars are laid out for levels 0 to 64.
constexpr std::uint16_t kLoudest = 64;

// The caption page: rows 160 to 199 of the BackBuffer.
constexpr std::size_t kCaptionPageStart = 51200;
constexpr std::size_t kCaptionPageBytes = 12800;
constexpr std::uint16_t kWipeTop = 161;
constexpr std::uint16_t kWipeBottom = 200;
constexpr std::int8_t kWipeStep = 2;

// A level beyond 64 (which the driver never reports) is drawn as 64. The original's arithmetic
// would have carried it on to depths below 2, to a division by zero at level 104 and to mirrored
// bars beyond.
std::uint16_t BarLevel(std::uint16_t level) {
    return std::min(level, kLoudest);
}

// Projects the bar at the depth of `level` about `centre`; the span runs from the left end's
// point to the right end's x, on the left end's row.
template <typename Span>
void ProjectBar(const Bar& bar, std::uint16_t level, ScreenPoint centre, Span span) {
    const double depth = static_cast<double>(kLoudest - level) / 20.0 + 2.0;
    std::int16_t lx = 0;
    std::int16_t ly = 0;
    std::int16_t rx = 0;
    std::int16_t ry = 0;
    vga::ProjectPoint(bar.left, kBarPlaneY, centre.x, centre.y, depth, lx, ly);
    vga::ProjectPoint(bar.right, kBarPlaneY, centre.x, centre.y, depth, rx, ry);
    span(lx, ly, static_cast<std::int16_t>(rx - lx));
}

// Scene one's form: each channel's previous level is its current one, then the current one is
// read once and kept as it came.
void SampleChannelLevels() {
    ChannelLevels& levels = Levels();
    for (std::size_t c = 0; c < levels.current.size(); ++c) {
        levels.previous[c] = levels.current[c];
        levels.current[c] = music::ChannelLevel(static_cast<std::uint16_t>(c + 1));
    }
}

void CaptionEvent(SceneOneState& state) {
    state.wipeStep = kWipeStep;
    state.wipeRow = kWipeTop;
    state.captionTimer = 0;
    state.captionIndex = static_cast<std::uint8_t>(state.captionIndex + 1);
    if (vga::BackBuffer() != nullptr) {
        std::memset(vga::BackBuffer() + kCaptionPageStart, 0, kCaptionPageBytes);
    }
    CaptionWord(state.captionIndex);
}

// Odd rows 161-199 downward, then row 200 (off the screen), then even rows 198-162 upward.
void WipeStep(SceneOneState& state) {
    vga::CopySpanFromBuffer(1, static_cast<std::int16_t>(state.wipeRow), 319);
    state.wipeRow = static_cast<std::uint16_t>(state.wipeRow + state.wipeStep);
    if (state.wipeRow >= kWipeBottom) {
        state.wipeStep = static_cast<std::int8_t>(-state.wipeStep);
        state.wipeRow = static_cast<std::uint16_t>(state.wipeRow - 1);
    }
    if (state.wipeRow <= kWipeTop) {
        state.wipeStep = 0;
        state.wipeRow = 2;
    }
}

}  // namespace

void SceneOneFrame(SceneOneState& state, std::int16_t maxStarY) {
    // Speed turns before the centre moves, so centreX - speed is always the previous frame's
    // centre, also right after a turn.
    const ScreenPoint previous{static_cast<std::int16_t>(state.centreX - state.speed),
                               state.centreY};
    const ScreenPoint current{state.centreX, state.centreY};
    StepStars(previous, current, maxStarY);

    // All four erasures come before the first bar is drawn. The erasure clears whatever lies on
    // its span, picture included; in the first frame that is where no bar was drawn yet.
    const ChannelLevels& levels = Levels();
    for (std::size_t b = 0; b < kBars.size(); ++b) {
        ProjectBar(kBars[b], BarLevel(levels.previous[b]), previous,
                   [](std::int16_t x, std::int16_t y, std::int16_t length) {
                       vga::ClearSpan(x, y, length);
                   });
    }
    for (std::size_t b = 0; b < kBars.size(); ++b) {
        const std::uint16_t level = BarLevel(levels.current[b]);
        const auto colour = static_cast<std::uint8_t>(128 - level);  // 128 quiet to 64 loudest
        ProjectBar(kBars[b], level, current,
                   [colour](std::int16_t x, std::int16_t y, std::int16_t length) {
                       vga::FillSpan(x, y, length, colour);
                   });
    }

    // The centre turns in the frame after it reaches -1 or 321.
    if (state.centreX > 320 || state.centreX < 0)
        state.speed = static_cast<std::int8_t>(-state.speed);
    state.centreX = static_cast<std::int16_t>(state.centreX + state.speed);

    // The bars of a frame show the levels sampled at the end of the frame before.
    SampleChannelLevels();

    if (state.captionTimer % kCaptionPeriod == 0) CaptionEvent(state);
    if (state.wipeStep != 0) WipeStep(state);
    state.captionTimer = static_cast<std::int16_t>(state.captionTimer + 1);
}

void SceneOne() {
    music::LoadTune("qom5.zuv");
    vga::LoadFont("QOM2.zuv");
    vga::LoadPicturePalette("qom7.zuv", ScenePalette());
    vga::SetDacBlock(ScenePalette());
    InitStars(kStarRows);
    Levels() = ChannelLevels{};
    // Centre (160, 100) moving left, no caption yet; the first frame's caption event sets the
    // wipe.
    SceneOneState state;
    vga::ShowPicture("qom7.zuv");
    vga::CapturePalette();  // the picture's colours are what the fade-out scales
    // No volume is set here: the tune starts at whatever volume the driver holds.
    music::StartTune();

    RunFramesAndFadeOut(
        [&state](bool fading) { SceneOneFrame(state, fading ? kFadeStarLimit : kFrameStarLimit); });
    vga::FreeFont();
}

}  // namespace scenes
