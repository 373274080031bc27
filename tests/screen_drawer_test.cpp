// The one drawer of the changed screen, as the page and the window's CPU path use it: drawing only
// what changed gives the picture that drawing everything gives, and the rectangle it reports holds
// every pixel it changed.
#include "screen/screen_drawer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frontends/web/page_screen.h"

namespace {

// What draws the screen: the page's picture (4:3, R, G, B, A bytes), or the drawer into the
// window's 0x00RRGGBB pixels at either aspect. Both draw what changed in every update since the
// last draw.
class Drawing {
  public:
    // Drawings are held and destroyed through unique_ptr<Drawing>, so the destructor has to be
    // virtual.
    virtual ~Drawing() = default;
    // `number` is the retrace number. The result tells whether this update changed what is shown;
    // the drawing itself waits for Draw.
    virtual bool Update(const platform::VgaAdapter& adapter, std::uint64_t number) = 0;
    // Returns the rectangle that holds the changed pixels, with a width of 0 when there was
    // nothing to draw.
    virtual hosts::Rect Draw(int width, int height) = 0;
    // Four bytes a pixel, rows of width * 4 bytes without gaps, in the size of the last Draw. Read
    // it only after a first Draw.
    virtual const std::uint8_t* Pixels() const = 0;
};

// Passes straight through: no damage is collected here, so PageScreen itself has to carry the
// changes of several updates over to the next draw.
class PageDrawing : public Drawing {
  public:
    bool Update(const platform::VgaAdapter& adapter, std::uint64_t number) override {
        return screen_.Update(adapter, number);
    }
    hosts::Rect Draw(int width, int height) override { return screen_.Draw(width, height); }
    const std::uint8_t* Pixels() const override { return screen_.Pixels(); }

  private:
    hosts::PageScreen screen_;
};

// Stands in for the window: ShownScreen finds what changed, this class gathers it over the
// updates, and ScreenDrawer turns it into pixels once per Draw.
class WindowDrawing : public Drawing {
  public:
    explicit WindowDrawing(hosts::Aspect aspect) : drawer_(aspect) {}
    bool Update(const platform::VgaAdapter& adapter, std::uint64_t number) override {
        const hosts::ScreenDamage& damage = shown_.Update(adapter, number);
        // Added to what earlier updates left, not put in its place: with two updates before one
        // Draw, the first one's changes would otherwise never reach the pixels.
        all_ = all_ || damage.all;
        runs_.insert(runs_.end(), damage.runs.begin(), damage.runs.end());
        return damage.any;
    }
    hosts::Rect Draw(int width, int height) override {
        // Must be worked out before the new size is stored and the buffer resized; after that both
        // tests would find nothing new, and a first or resized picture would be drawn only in
        // part.
        const bool fresh = pixels_.empty() || width != width_ || height != height_;
        width_ = width;
        height_ = height;
        // At an unchanged size this keeps the old pixels, which a partial draw relies on for
        // everything it leaves alone.
        pixels_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
        const hosts::Rect changed = drawer_.Draw(
            shown_.Image(), all_, runs_, {pixels_.data(), width * 4, width, height, {}}, fresh);
        // The changes are now in the pixels; kept any longer, they would be drawn again and the
        // idle draw at the end of the test would not come out empty.
        all_ = false;
        runs_.clear();
        return changed;
    }
    const std::uint8_t* Pixels() const override { return pixels_.data(); }

  private:
    hosts::ShownScreen shown_;
    hosts::ScreenDrawer drawer_;
    bool all_ = false;
    // Runs of all updates since the last Draw. Nothing merges them here, so a pixel that changed
    // twice may be covered twice.
    std::vector<hosts::ScreenDamage::Run> runs_;
    std::vector<std::uint8_t> pixels_;
    int width_ = 0;
    int height_ = 0;
};

struct Host {
    const char* name;
    // Makes a new drawing on each call, so that the one under test and the one it is compared with
    // share no state.
    std::function<std::unique_ptr<Drawing>()> make;
};
const std::vector<Host> kHosts = {
    {"the page", [] { return std::make_unique<PageDrawing>(); }},
    {"the window at 4:3", [] { return std::make_unique<WindowDrawing>(hosts::Aspect::FourThree); }},
    {"the window with square pixels",
     [] { return std::make_unique<WindowDrawing>(hosts::Aspect::Square); }},
};

// One change to an adapter that lives through all the steps, so each step builds on the picture
// before it.
struct Step {
    std::string what;
    std::function<void(platform::VgaAdapter&)> change;
    // Handed to Update as its number. It can be all that differs: "the cursor off" leaves the
    // adapter alone and only goes from 7 to 8.
    int retrace = 0;
};

// Draws `adapter` at retrace `number` into a picture of `width` x `height` from nothing.
std::vector<std::uint8_t> DrawnAfresh(const Host& host, const platform::VgaAdapter& adapter,
                                      std::uint64_t number, int width, int height) {
    // A new drawing has no earlier pixels to rely on, so its first Draw has to produce the whole
    // picture.
    const std::unique_ptr<Drawing> screen = host.make();
    screen->Update(adapter, number);
    screen->Draw(width, height);
    // Copied out, because the pixels belong to `screen`, which ends with this function.
    return {screen->Pixels(), screen->Pixels() + static_cast<std::size_t>(width) * height * 4};
}

// Sets 60 pixels in colours 1 to 63 and erases none. The seed moves them: star 0 is at (31, 17) in
// colour 2 for seed 1, at (62, 34) in colour 3 for seed 2.
void PutStars(platform::VgaAdapter& adapter, int seed) {
    auto& video = adapter.VideoMemory();
    for (int i = 0; i < 60; ++i) {
        const int x = (i * 97 + seed * 31) % 320;
        const int y = (i * 53 + seed * 17) % 200;
        video[static_cast<std::size_t>(y * 320 + x)] =
            static_cast<std::uint8_t>(1 + (i + seed) % 63);
    }
}

TEST(ScreenDrawer, DrawingWhatChangedGivesTheWholePicture) {
    const std::vector<Step> steps = {
        {"a picture",
         [](platform::VgaAdapter& a) {
             a.SetMode(0x13);
             auto& video = a.VideoMemory();
             for (std::size_t i = 0; i < video.size(); ++i) {
                 // Colours 64 to 253, clear of the stars' 1 to 63, so a star put on the picture
                 // always changes its pixel. Colour 70, faded later, is among them.
                 video[i] = static_cast<std::uint8_t>(64 + (i * 7 + i / 320) % 190);
             }
         },
         1},
        {"stars", [](platform::VgaAdapter& a) { PutStars(a, 1); }, 2},
        {"more stars", [](platform::VgaAdapter& a) { PutStars(a, 2); }, 3},
        {"the last column and row",
         [](platform::VgaAdapter& a) {
             // Three corners: the end of the top row, the start of the bottom row (byte 63680) and
             // its end (byte 63999). A rectangle one pixel short at an edge would miss them.
             a.VideoMemory()[319] = 5;
             a.VideoMemory()[199 * 320] = 6;
             a.VideoMemory()[64000 - 1] = 7;
         },
         4},
        {"one colour faded", [](platform::VgaAdapter& a) { a.SetDacEntry(70, 10, 20, 30); }, 5},
        {"every colour faded",
         [](platform::VgaAdapter& a) {
             for (int i = 0; i < 256; ++i) a.SetDacEntry(static_cast<std::uint8_t>(i), 1, 2, 3);
         },
         6},
        {"text mode",
         [](platform::VgaAdapter& a) {
             a.SetMode(3);
             for (const char c : std::string("Bye For Now\r\nC:\\ZUV>")) {
                 a.Teletype(static_cast<std::uint8_t>(c), 0x0F);
             }
         },
         7},
        {"the cursor off", [](platform::VgaAdapter&) {}, 8},
        {"a line more", [](platform::VgaAdapter& a) { a.Teletype('x', 0x07); }, 9},
        {"back to mode 13h",
         [](platform::VgaAdapter& a) {
             a.SetMode(0x13);
             PutStars(a, 3);
         },
         10},
    };
    // Whole factors (5x6 blocks at 4:3, 2x2 with square pixels), and sizes that take the smooth
    // fit, letterboxed either way.
    for (const auto& [width, height] : {std::pair{1600, 1200},
                                        {640, 400},
                                        {753, 565},
                                        {800, 600},
                                        {1280, 600},
                                        {500, 900},
                                        {3, 2}}) {
        for (const Host& host : kHosts) {
            SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + ", " + host.name);
            platform::VgaAdapter adapter;
            const std::unique_ptr<Drawing> drawing = host.make();
            Drawing& screen = *drawing;
            for (std::size_t i = 0; i < steps.size(); ++i) {
                SCOPED_TRACE(steps[i].what);
                steps[i].change(adapter);
                // Two updates between draws (the machine at 70 Hz, the browser at 60): both count.
                if (i == 2) {
                    // The stars of seed 2 are reported here and those of seed 9 by the update
                    // below; the single Draw after them has to show both.
                    ASSERT_TRUE(
                        screen.Update(adapter, static_cast<std::uint64_t>(steps[i].retrace)));
                    PutStars(adapter, 9);
                }
                screen.Update(adapter, static_cast<std::uint64_t>(steps[i].retrace));
                const std::size_t bytes = static_cast<std::size_t>(width) * height * 4;
                std::vector<std::uint8_t> before(bytes, 0);
                // Taken before Draw, which changes the pixels in place. At the first step there is
                // no picture to copy yet.
                if (i > 0) std::memcpy(before.data(), screen.Pixels(), bytes);
                const hosts::Rect changed = screen.Draw(width, height);
                const std::vector<std::uint8_t> after(screen.Pixels(), screen.Pixels() + bytes);
                // The same retrace number goes to both, since the picture may depend on it as well
                // as on the adapter.
                ASSERT_EQ(after,
                          DrawnAfresh(host, adapter, static_cast<std::uint64_t>(steps[i].retrace),
                                      width, height));
                for (int y = 0; y < height; ++y) {
                    for (int x = 0; x < width; ++x) {
                        const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 4;
                        // The first step has no real picture to compare with. Later, a rectangle
                        // larger than needed passes; only a changed pixel outside it fails.
                        if (i == 0 || std::memcmp(&before[at], &after[at], 4) == 0) continue;
                        ASSERT_TRUE(x >= changed.x && x < changed.x + changed.w && y >= changed.y &&
                                    y < changed.y + changed.h)
                            << "pixel " << x << "," << y << " changed outside the rectangle";
                    }
                }
            }
            // Nothing changed: nothing drawn.
            screen.Update(adapter, 10);
            // The last step already used retrace 10, so neither the adapter nor the number has
            // moved since.
            EXPECT_EQ(screen.Draw(width, height).w, 0);
        }
    }
}

// At 4:3 a height of 600 gives a width of 800, which leaves bars of 100 columns: 0-99 and 900-999.
TEST(PageScreen, TheBarsAreBlackAndEveryPixelOpaque) {
    platform::VgaAdapter adapter;
    adapter.SetMode(0x13);
    adapter.VideoMemory().fill(15);  // white in the default palette
    hosts::PageScreen screen;
    screen.Update(adapter, 1);
    const hosts::Rect changed = screen.Draw(1000, 600);  // 800x600 in the middle
    // The first draw reports the bars too, not just the 800x600 picture.
    EXPECT_EQ(changed, (hosts::Rect{0, 0, 1000, 600}));
    const std::uint8_t* pixels = screen.Pixels();
    const auto pixel = [&](int x, int y) {
        const std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * 1000 + x) * 4];
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    // One pixel in each bar and one in the picture between them; the last is on the bottom row, so
    // the bar must reach the edge.
    EXPECT_EQ(pixel(50, 300), (std::vector<int>{0, 0, 0, 255}));
    EXPECT_EQ(pixel(500, 300), (std::vector<int>{255, 255, 255, 255}));
    EXPECT_EQ(pixel(950, 599), (std::vector<int>{0, 0, 0, 255}));
}

}  // namespace
