// The page's picture of the screen: drawing only what changed gives the picture that drawing
// everything gives, and the rectangle it reports holds every pixel it changed.
#include "hosts/web/page_screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// The steps run in order on one adapter, so each change lands on what the earlier ones left. The
// name goes into the failure trace.
struct Step {
    std::string what;
    std::function<void(platform::VgaAdapter&)> change;
    // The number handed to Update. The step named "the cursor off" leaves the adapter alone and
    // moves only this from 7 to 8, so whatever differs there comes from the number.
    int retrace = 0;
};

// Draws `adapter` at retrace `number` into a picture of `width` x `height` from nothing.
std::vector<std::uint8_t> DrawnAfresh(const platform::VgaAdapter& adapter, std::uint64_t number,
                                      int width, int height) {
    // A new screen has no earlier picture to build on, so its Draw has to produce every pixel. The
    // result is copied out as four bytes a pixel because the screen dies with this call.
    hosts::PageScreen screen;
    screen.Update(adapter, number);
    screen.Draw(width, height);
    return {screen.Pixels(), screen.Pixels() + static_cast<std::size_t>(width) * height * 4};
}

// Sets 60 pixels of a 320x200 screen to colours 1 to 63 and leaves the rest, so stars from earlier
// seeds stay. With seed 1 and i 0, x is 31 and y is 17, so byte 17 * 320 + 31 = 5471 becomes 2.
void PutStars(platform::VgaAdapter& adapter, int seed) {
    auto& video = adapter.VideoMemory();
    for (int i = 0; i < 60; ++i) {
        const int x = (i * 97 + seed * 31) % 320;
        const int y = (i * 53 + seed * 17) % 200;
        video[static_cast<std::size_t>(y * 320 + x)] =
            static_cast<std::uint8_t>(1 + (i + seed) % 63);
    }
}

TEST(PageScreen, DrawingWhatChangedGivesTheWholePicture) {
    const std::vector<Step> steps = {
        {"a picture",
         [](platform::VgaAdapter& a) {
             a.SetMode(0x13);
             auto& video = a.VideoMemory();
             for (std::size_t i = 0; i < video.size(); ++i) {
                 // Values run from 64 to 253, clear of the star colours. Pixel 28 gets 64 + 196 %
                 // 190 = 70, so the later fade of entry 70 has something on screen to change.
                 video[i] = static_cast<std::uint8_t>(64 + (i * 7 + i / 320) % 190);
             }
         },
         1},
        {"stars", [](platform::VgaAdapter& a) { PutStars(a, 1); }, 2},
        {"more stars", [](platform::VgaAdapter& a) { PutStars(a, 2); }, 3},
        {"the last column and row",
         [](platform::VgaAdapter& a) {
             // The end of the first row, the start of the last row and the very last pixel: places
             // where a rectangle rounded short would lose a change.
             a.VideoMemory()[319] = 5;
             a.VideoMemory()[199 * 320] = 6;
             a.VideoMemory()[64000 - 1] = 7;
         },
         4},
        {"one colour faded", [](platform::VgaAdapter& a) { a.SetDacEntry(70, 10, 20, 30); }, 5},
        {"every colour faded",
         [](platform::VgaAdapter& a) {
             // No byte of video memory changes here, so the palette alone has to cause the redraw.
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
             // The mode set clears the screen, so these stars stand on an empty picture and not on
             // the first one.
             a.SetMode(0x13);
             PutStars(a, 3);
         },
         10},
    };
    // Whole factors (5x6 blocks), and sizes that take the smooth fit, letterboxed either way.
    for (const auto& [width, height] :
         {std::pair{1600, 1200}, {753, 565}, {800, 600}, {1280, 600}, {500, 900}, {3, 2}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        // Both last through all the steps of one size, so every Draw after the first builds on the
        // picture before it.
        platform::VgaAdapter adapter;
        hosts::PageScreen screen;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            SCOPED_TRACE(steps[i].what);
            steps[i].change(adapter);
            // Two updates between draws (the machine at 70 Hz, the browser at 60): both count.
            if (i == 2) {
                // The second Update below gets the same retrace number but finds new stars. The
                // one Draw that follows must show both sets and cover both in its rectangle.
                ASSERT_TRUE(screen.Update(adapter, static_cast<std::uint64_t>(steps[i].retrace)));
                PutStars(adapter, 9);
            }
            screen.Update(adapter, static_cast<std::uint64_t>(steps[i].retrace));
            const std::size_t bytes = static_cast<std::size_t>(width) * height * 4;
            std::vector<std::uint8_t> before(bytes, 0);
            // Copied before Draw changes the pixels. At the first step there is no picture of this
            // size yet, so the zeros stay.
            if (i > 0) std::memcpy(before.data(), screen.Pixels(), bytes);
            const hosts::Rect changed = screen.Draw(width, height);
            const std::vector<std::uint8_t> after(screen.Pixels(), screen.Pixels() + bytes);
            // The fresh picture is drawn with the same retrace number, since the number can affect
            // what is shown.
            ASSERT_EQ(after, DrawnAfresh(adapter, static_cast<std::uint64_t>(steps[i].retrace),
                                         width, height));
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 4;
                    // The first step is skipped because its "before" is only zeros. Unchanged
                    // pixels inside the rectangle are allowed: it may be too large, but not too
                    // small.
                    if (i == 0 || std::memcmp(&before[at], &after[at], 4) == 0) continue;
                    ASSERT_TRUE(x >= changed.x && x < changed.x + changed.w && y >= changed.y &&
                                y < changed.y + changed.h)
                        << "pixel " << x << "," << y << " changed outside the rectangle";
                }
            }
        }
        // Nothing changed: nothing drawn.
        screen.Update(adapter, 10);
        // The adapter and the number 10 are those of the last step, and a width of 0 stands for an
        // empty rectangle.
        EXPECT_EQ(screen.Draw(width, height).w, 0);
    }
}

TEST(PageScreen, TheBarsAreBlackAndEveryPixelOpaque) {
    platform::VgaAdapter adapter;
    adapter.SetMode(0x13);
    adapter.VideoMemory().fill(15);  // white in the default palette
    hosts::PageScreen screen;
    screen.Update(adapter, 1);
    // That leaves bars of 100 pixels, x 0 to 99 and 900 to 999. The first draw has to report them
    // as well as the picture.
    const hosts::Rect changed = screen.Draw(1000, 600);  // 800x600 in the middle
    EXPECT_EQ(changed, (hosts::Rect{0, 0, 1000, 600}));
    const std::uint8_t* pixels = screen.Pixels();
    const auto pixel = [&](int x, int y) {
        // Rows are 1000 pixels of four bytes with no padding, and the fourth byte is the opacity.
        const std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * 1000 + x) * 4];
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(pixel(50, 300), (std::vector<int>{0, 0, 0, 255}));
    EXPECT_EQ(pixel(500, 300), (std::vector<int>{255, 255, 255, 255}));
    // On the bottom row, so the right bar is checked down to its end.
    EXPECT_EQ(pixel(950, 599), (std::vector<int>{0, 0, 0, 255}));
}

}  // namespace
