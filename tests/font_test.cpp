// The bitmap font: its file, its glyph blocks on the heap, and where DrawText puts each pixel.
#include "vga/font.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/test_host.h"
#include "vga/pixels.h"

namespace {

using testing_support::DataFolder;
using testing_support::Rig;

constexpr std::uint8_t kUntouched = 0xEE;

// Glyph g (1-40), row r, column c of the fixture font: never 0 and never kUntouched, and different
// for a neighbouring glyph, row or column, so a swapped or shifted byte shows.
std::uint8_t FixtureByte(int g, int r, int c) {
    return static_cast<std::uint8_t>(1 + (g * 53 + r * 17 + c) % 200);
}

std::vector<std::uint8_t> FontFile(int width, int height,
                                   const std::function<std::uint8_t(int, int, int)>& byte) {
    std::vector<std::uint8_t> file = {static_cast<std::uint8_t>(width),
                                      static_cast<std::uint8_t>(height)};
    for (int g = 1; g <= vga::kGlyphCount; ++g) {
        for (int r = 0; r < height; ++r) {
            for (int c = 0; c < width; ++c) file.push_back(byte(g, r, c));
        }
    }
    return file;
}

using PageBytes = std::vector<std::uint8_t>;

class FontTest : public ::testing::Test {
  protected:
    void Load(int width, int height,
              const std::function<std::uint8_t(int, int, int)>& byte = FixtureByte) {
        folder.Write("QOM2.zuv", FontFile(width, height, byte));
        ASSERT_EQ(rig.Run([] { vga::LoadFont("qom2.zuv"); }), -1) << rig.host.console;
    }
    static PageBytes Draw(std::int16_t x, std::int16_t y, std::string_view text) {
        PageBytes page(vga::kBackBufferBytes, kUntouched);
        vga::DrawText(x, y, text, page.data());
        return page;
    }
    // The pixels of `page` that DrawText wrote.
    static int Written(const PageBytes& page) {
        return static_cast<int>(std::count_if(page.begin(), page.end(),
                                              [](std::uint8_t b) { return b != kUntouched; }));
    }
    // Expects glyph g's cell with its left column at `left` and its top row at `top`, clipped to
    // the page.
    static void ExpectCell(const PageBytes& page, int g, int left, int top, int width, int height) {
        for (int r = 0; r < height; ++r) {
            for (int c = 0; c < width; ++c) {
                const int x = left + c;
                const int y = top + r;
                if (x < 0 || x > 319 || y < 0 || y > 199) continue;
                ASSERT_EQ(page[y * 320 + x], FixtureByte(g, r, c))
                    << "glyph " << g << " row " << r << " column " << c;
            }
        }
    }

    DataFolder folder;
    Rig rig{folder.Path()};
};

TEST_F(FontTest, LettersFoldToCapitalsAndOtherCharactersNeitherDrawNorMove) {
    Load(8, 10);
    const PageBytes hi = Draw(20, 30, "HI");
    ExpectCell(hi, 8, 21, 30, 8, 10);
    ExpectCell(hi, 9, 31, 30, 8, 10);
    EXPECT_EQ(Written(hi), 2 * 8 * 10);
    EXPECT_EQ(Draw(20, 30, "Hi"), hi);
    EXPECT_EQ(Draw(20, 30, "hI"), hi);

    const PageBytes ab = Draw(20, 30, "AB");
    for (const std::string_view text : {std::string_view("A1B"), std::string_view("A.,!?-B"),
                                        std::string_view("\x01"
                                                         "A\tB\n"),
                                        std::string_view("A\xC4\xE9\x7F"
                                                         "B"),
                                        std::string_view("A\0B", 3)}) {
        EXPECT_EQ(Draw(20, 30, text), ab) << text;
    }
    // a-z and A-Z reach glyphs 1-26 in order; the characters around the letters draw nothing.
    const PageBytes z = Draw(0, 0, "z");
    ExpectCell(z, 26, 1, 0, 8, 10);
    EXPECT_EQ(Written(Draw(0, 0, "@[`{")), 0);
}

TEST_F(FontTest, ASpaceMovesThePenByWidthPlusTwoAndLeavesTheGap) {
    Load(8, 10);
    const PageBytes page = Draw(20, 30, "A B");
    ExpectCell(page, 1, 21, 30, 8, 10);
    ExpectCell(page, 2, 21 + 2 * (8 + 2), 30, 8, 10);
    EXPECT_EQ(Written(page), 2 * 8 * 10);
}

TEST_F(FontTest, PressKeyCoversColumns80To239OfRows162To181AndNothingElse) {
    Load(16, 20);
    const PageBytes page = Draw(79, 162, "Press key");
    ExpectCell(page, 16, 80, 162, 16, 20);   // P
    ExpectCell(page, 18, 98, 162, 16, 20);   // R
    ExpectCell(page, 25, 224, 162, 16, 20);  // Y
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const bool inside = x >= 80 && x <= 239 && y >= 162 && y <= 181;
            if (!inside) {
                ASSERT_EQ(page[y * 320 + x], kUntouched) << x << "," << y;
            }
        }
    }
    // Eight letters of 16 x 20; the gaps between cells (two columns each) and the space stay.
    EXPECT_EQ(Written(page), 8 * 16 * 20);
    EXPECT_EQ(page[170 * 320 + 96], kUntouched);
    EXPECT_EQ(page[170 * 320 + 97], kUntouched);
}

TEST_F(FontTest, AGlyphByteOfZeroOverwritesThePage) {
    Load(4, 3,
         [](int g, int, int c) { return static_cast<std::uint8_t>(g == 1 && c == 2 ? 0 : 9); });
    const PageBytes page = Draw(10, 10, "A");
    EXPECT_EQ(page[10 * 320 + 13], 0);
    EXPECT_EQ(page[12 * 320 + 13], 0);
    EXPECT_EQ(page[10 * 320 + 12], 9);
    EXPECT_EQ(Written(page), 4 * 3);
}

TEST_F(FontTest, PixelsOffThePageAreDroppedOneByOne) {
    Load(16, 20);
    // The cell's columns -4 to 11: glyph columns 4 to 15 land on columns 0 to 11, nothing wraps
    // onto the end of the row above.
    const PageBytes left = Draw(-5, 50, "A");
    ExpectCell(left, 1, -4, 50, 16, 20);
    EXPECT_EQ(Written(left), 12 * 20);
    // At the right and bottom edges only the part on the page is drawn.
    const PageBytes right = Draw(300, 190, "AB");
    ExpectCell(right, 1, 301, 190, 16, 20);
    ExpectCell(right, 2, 319, 190, 16, 20);
    EXPECT_EQ(Written(right), 17 * 10);  // columns 301-316 and 319 of rows 190-199

    struct Case {
        std::int16_t x;
        std::int16_t y;
        const char* text;
    };
    // Off every edge, and pens whose 16-bit sums wrap from 32767 to -32768.
    const Case cases[] = {{320, 0, "A"},   {-18, 0, "A"},    {0, 200, "A"},
                          {0, -20, "A"},   {32767, 0, "A"},  {32760, 0, "ABC"},
                          {0, 32767, "A"}, {-32768, 0, "A"}, {-32768, -32768, "AB"}};
    for (const Case& c : cases) {
        EXPECT_EQ(Written(Draw(c.x, c.y, c.text)), 0) << c.x << "," << c.y << " " << c.text;
    }
}

TEST_F(FontTest, EmptyTextAndEmptyGlyphsDrawNothing) {
    Load(16, 20);
    EXPECT_EQ(Written(Draw(10, 10, "")), 0);
    EXPECT_EQ(Written(Draw(10, 10, " ")), 0);
    vga::FreeFont();
    // A font of width or height 0 is a file of its header alone.
    for (const auto& [width, height] : {std::pair{0, 20}, std::pair{16, 0}, std::pair{0, 0}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        Load(width, height);
        EXPECT_EQ(Written(Draw(10, 10, "Press key")), 0);
        vga::FreeFont();
    }
}

TEST_F(FontTest, HeightOneDrawsOneRowAndTheNextLetterAfterTheGap) {
    Load(5, 1);
    const PageBytes page = Draw(0, 7, "AZ");
    ExpectCell(page, 1, 1, 7, 5, 1);
    ExpectCell(page, 26, 8, 7, 5, 1);
    EXPECT_EQ(Written(page), 10);
}

TEST_F(FontTest, LoadingTakesFortyBlocksAndFreeFontGivesThemAllBack) {
    const std::uint32_t before = rig.machine->heap.Used();
    // Bytes behind the 40th glyph are ignored.
    std::vector<std::uint8_t> file = FontFile(16, 20, FixtureByte);
    file.insert(file.end(), 100, 0x55);
    folder.Write("QOM2.zuv", file);
    ASSERT_EQ(rig.Run([] { vga::LoadFont("QOM2.zuv"); }), -1);
    EXPECT_EQ(rig.machine->heap.Blocks(), 40U);
    EXPECT_EQ(vga::Font().width, 16);
    EXPECT_EQ(vga::Font().height, 20);
    for (int g = 1; g <= vga::kGlyphCount; ++g) {
        ASSERT_EQ(rig.machine->heap.BlockSize(vga::Font().glyphs[g - 1]), 320U);
        ASSERT_EQ(vga::Font().glyphs[g - 1][319], FixtureByte(g, 19, 15)) << g;
    }
    EXPECT_EQ(rig.machine->files.OpenCount(), 0);
    ASSERT_EQ(rig.Run([] { vga::FreeFont(); }), -1);
    EXPECT_EQ(rig.machine->heap.Used(), before);
    EXPECT_EQ(rig.machine->heap.Blocks(), 0U);
}

TEST_F(FontTest, BadFilesStopTheRunEachAtItsOwnPlace) {
    const std::vector<std::uint8_t> whole = FontFile(16, 20, FixtureByte);
    struct Case {
        const char* what;
        std::optional<std::vector<std::uint8_t>> file;  // none: there is no font file
        int status;
        std::size_t blocksTaken;
    };
    const std::vector<Case> cases = {
        {"missing file", std::nullopt, 2, 0},
        {"empty file", std::vector<std::uint8_t>{}, 100, 0},
        {"header cut after the width", std::vector<std::uint8_t>{16}, 100, 0},
        {"first glyph cut short", std::vector<std::uint8_t>{16, 20, 1, 2, 3}, 100, 40},
        {"last byte missing", std::vector<std::uint8_t>(whole.begin(), whole.end() - 1), 100, 40},
        // The blocks are taken before any glyph byte is read: a header alone fails for the heap,
        // after the ten blocks of 25500 bytes that fit.
        {"40 x 255 x 100 beyond the heap", std::vector<std::uint8_t>{255, 100}, 203, 10},
        // The largest glyph the format allows still goes to the heap.
        {"255 x 128, glyphs of 32640 bytes", std::vector<std::uint8_t>{255, 128}, 203, 7},
        {"255 x 129 beyond the format", std::vector<std::uint8_t>{255, 129, 1, 2}, 201, 0},
        {"255 x 255 beyond the format", std::vector<std::uint8_t>{255, 255}, 201, 0},
    };
    std::set<std::string> places;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DataFolder f;
        if (c.file) f.Write("QOM2.zuv", *c.file);
        Rig r(f.Path());
        EXPECT_EQ(r.Run([] { vga::LoadFont("QOM2.zuv"); }), c.status);
        std::smatch match;
        ASSERT_TRUE(
            std::regex_match(r.host.console, match,
                             std::regex("Runtime error (\\d{3}) at (01C7:[0-9A-F]{4})\\.\r\n")))
            << r.host.console;
        EXPECT_EQ(std::stoi(match[1].str()), c.status);
        places.insert(match[1].str() + " " + match[2].str());
        EXPECT_EQ(r.machine->heap.Blocks(), c.blocksTaken);
    }
    // Open, header, glyph bytes, heap and glyph size: five operations, five places.
    EXPECT_EQ(places.size(), 5U);
}

}  // namespace
