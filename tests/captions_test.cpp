// The caption table and where a caption lands in the back buffer, wrap-around included.
#include "scenes/captions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_host.h"
#include "vga/font.h"
#include "vga/pixels.h"

namespace {

using testing_support::DataFolder;
using testing_support::Rig;

constexpr std::uint8_t kCleared = 0;

// A font of `width` x 20 whose every glyph byte is 200.
std::vector<std::uint8_t> SolidFont(int width) {
    std::vector<std::uint8_t> file(2 + vga::kGlyphCount * width * 20, 200);
    file[0] = static_cast<std::uint8_t>(width);
    file[1] = 20;
    return file;
}

class CaptionsTest : public ::testing::Test {
  protected:
    void LoadFont(int width) {
        folder.Write("QOM2.zuv", SolidFont(width));
        ASSERT_EQ(rig.Run([] { vga::LoadFont("QOM2.zuv"); }), -1) << rig.host.console;
        buffer.assign(vga::kBackBufferBytes, kCleared);
        vga::BackBuffer() = buffer.data();
    }
    // The first and last column that a caption wrote on row `y`; {-1, -1} when none.
    std::pair<int, int> Columns(int y) const {
        int first = -1;
        int last = -1;
        for (int x = 0; x < 320; ++x) {
            if (buffer[y * 320 + x] == kCleared) continue;
            if (first < 0) first = x;
            last = x;
        }
        return {first, last};
    }
    int Written() const {
        return static_cast<int>(std::count_if(buffer.begin(), buffer.end(),
                                              [](std::uint8_t b) { return b != kCleared; }));
    }

    DataFolder folder;
    Rig rig{folder.Path()};
    std::vector<std::uint8_t> buffer;
};

TEST_F(CaptionsTest, TheTableHoldsItsThirtyThreeTextsAsTheyStand) {
    const std::vector<std::string> expected = {
        "Hi",        "Time Flies", "And",    "so do we", "This is",  "just a",  "little",
        "piece for", "the",        "Drumli", "party",    " ",        "It will", "not be",
        "released",  "for the",    "public", "Sorry",    "Frax",     "zenk",    "and",
        "the",       "mirk",       "gloms",  "torpa",    "bo kua",   "amiga",   "stinkar",
        " ",         " ",          " ",      " ",        "Press key"};
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(scenes::kCaptionSlots));
    for (int slot = 1; slot <= scenes::kCaptionSlots; ++slot) {
        EXPECT_EQ(scenes::CaptionText(static_cast<std::uint8_t>(slot)), expected[slot - 1U])
            << slot;
    }
    for (const int none : {0, 34, 100, 255}) {
        EXPECT_TRUE(scenes::CaptionText(static_cast<std::uint8_t>(none)).empty()) << none;
    }
}

TEST_F(CaptionsTest, ACaptionIsPlacedByWidthTimesLengthInUnsigned16BitArithmetic) {
    struct Case {
        int width;
        int slot;
        int first;  // the first column written; x is one less
        int last;
    };
    const Case cases[] = {
        {16, 33, 80, 239},  // (320 - 144) div 2 - 9 = 79
        {15, 3, 129, 177},  // 275 halved to 137 (the remainder dropped), - 9 = 128
        {16, 1, 136, 169},  // a short word sits left of the middle: (320 - 32) div 2 - 9 = 135
        {32, 2, 0, 319},    // 320 - 320 = 0, x = -9: cut at both sides
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("width " + std::to_string(c.width) + " slot " + std::to_string(c.slot));
        LoadFont(c.width);
        scenes::CaptionWord(static_cast<std::uint8_t>(c.slot));
        EXPECT_EQ(Columns(162), std::make_pair(c.first, c.last));
        EXPECT_EQ(Columns(181), std::make_pair(c.first, c.last));
        EXPECT_EQ(Columns(161), std::make_pair(-1, -1));
        EXPECT_EQ(Columns(182), std::make_pair(-1, -1));
        vga::FreeFont();
    }
}

TEST_F(CaptionsTest, BlankSlotsNumbersOutsideTheTableAndWrappedPlacementsDrawNothing) {
    LoadFont(16);
    for (const int slot : {12, 29, 30, 31, 32, 0, 34, 35, 128, 255}) {
        scenes::CaptionWord(static_cast<std::uint8_t>(slot));
        EXPECT_EQ(Written(), 0) << slot;
    }
    vga::FreeFont();
    // Width 40, slot 2 (10 characters): 320 - 400 wraps to 65456, halved to 32728, x = 32719. The
    // letters lie right of column 319 until the pen passes 32767 and goes on at negative columns.
    LoadFont(40);
    scenes::CaptionWord(2);
    EXPECT_EQ(Written(), 0);
}

}  // namespace
