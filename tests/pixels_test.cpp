// Pixels on both pages with their clipping, and the three spans with their unsigned run.
#include "vga/pixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <set>
#include <vector>

#include "platform/vga_adapter.h"
#include "support/test_host.h"

namespace {

using testing_support::DataFolder;
using testing_support::Rig;

constexpr int kBytes = vga::kVideoBytes;
constexpr std::uint8_t kScreenMark = 0x2A;

class PixelsTest : public ::testing::Test {
  protected:
    PixelsTest() {
        // An exact 64000-byte block, so that a read past either end shows under the sanitizers;
        // every byte differs from its neighbours in the row and the column.
        for (int i = 0; i < kBytes; ++i)
            buffer[i] = static_cast<std::uint8_t>(1 + (i * 7 + i / 320 * 13) % 250);
        vga::BackBuffer() = buffer.data();
        std::fill(screen(), screen() + kBytes, kScreenMark);
    }
    ~PixelsTest() override { vga::BackBuffer() = nullptr; }

    std::uint8_t* screen() { return vga::ScreenPage(); }
    std::vector<std::uint8_t> Screen() {
        return std::vector<std::uint8_t>(screen(), screen() + kBytes);
    }

    DataFolder folder;
    Rig rig{folder.Path()};
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(kBytes);
};

TEST_F(PixelsTest, PutPixelWritesOnlyInsideThePage) {
    struct Case {
        std::int16_t x, y;
        int byte;  // -1: nothing is written
    };
    const Case cases[] = {
        {0, 0, 0},       {319, 0, 319},    {0, 1, 320},     {319, 199, 63999}, {320, 0, -1},
        {-1, 0, -1},     {0, 200, -1},     {0, -1, -1},     {-1, 1, -1},       {320, 198, -1},
        {-32768, 0, -1}, {32767, 199, -1}, {0, -32768, -1}, {0, 32767, -1},
    };
    for (const bool onScreen : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << (onScreen ? "screen" : "buffer") << " (" << c.x << ", " << c.y << ")");
            std::vector<std::uint8_t> page(kBytes, 5);
            vga::PutPixel(c.x, c.y, 200, page.data());
            std::vector<std::uint8_t> expected(kBytes, 5);
            if (c.byte >= 0) expected[static_cast<std::size_t>(c.byte)] = 200;
            ASSERT_EQ(page, expected);
        }
    }
    // The same through the two pages the intro names.
    vga::PutPixel(319, 199, 9, vga::ScreenPage());
    vga::PutPixel(1, 2, 9, vga::BackBuffer());
    EXPECT_EQ(screen()[63999], 9);
    EXPECT_EQ(buffer[641], 9);
}

TEST_F(PixelsTest, GetPixelReadsTheByteAtItsNumberAndOffThePageReadsZero) {
    EXPECT_EQ(vga::GetPixel(0, 0, buffer.data()), buffer[0]);
    EXPECT_EQ(vga::GetPixel(7, 3, buffer.data()), buffer[3 * 320 + 7]);
    EXPECT_EQ(vga::GetPixel(319, 199, buffer.data()), buffer[63999]);
    for (const auto& [x, y] : std::vector<std::pair<std::int16_t, std::int16_t>>{
             {-1, 0}, {320, 199}, {0, 200}, {319, -1}, {-32768, -32768}, {32767, 32767}}) {
        EXPECT_EQ(vga::GetPixel(x, y, buffer.data()), 0) << x << ", " << y;
    }
}

// The columns of row y a span writes; every other screen byte must stay as it was.
TEST_F(PixelsTest, SpansWalkAnUnsignedRunOfLengthPlusOnePixels) {
    struct Case {
        const char* what;
        std::int16_t x, y, length;
        int first, last;  // columns written on row y; first > last: none
    };
    const Case cases[] = {
        {"length 0 draws one pixel", 10, 5, 0, 10, 10},
        {"length 3 draws four", 10, 5, 3, 10, 13},
        {"negative length draws nothing", 10, 5, -1, 1, 0},
        {"negative length whose end wraps below 0 is the larger number", 10, 5, -20, 10, 319},
        {"negative start, end 0: nothing", -5, 5, 5, 1, 0},
        {"negative start, end on screen: nothing", -5, 5, 100, 1, 0},
        {"wholly negative: walked and clipped", -50, 5, 10, 1, 0},
        {"a run ending on the counter's last value", -1, 5, 0, 1, 0},
        {"past column 319 is dropped", 315, 5, 10, 315, 319},
        {"the whole row", 0, 5, 319, 0, 319},
        {"a run that wraps the signed range", 300, 5, 32767, 300, 319},
        {"row 200 is off the screen", 76, 200, 41, 1, 0},
        {"row -1 is off the screen", 76, -1, 41, 1, 0},
    };
    for (const Case& c : cases) {
        for (int kind = 0; kind < 3; ++kind) {
            SCOPED_TRACE(testing::Message() << c.what << ", span kind " << kind);
            std::fill(screen(), screen() + kBytes, kScreenMark);
            if (kind == 0) vga::ClearSpan(c.x, c.y, c.length);
            if (kind == 1) vga::FillSpan(c.x, c.y, c.length, 77);
            if (kind == 2) vga::CopySpanFromBuffer(c.x, c.y, c.length);
            std::vector<std::uint8_t> expected(kBytes, kScreenMark);
            for (int column = c.first; column <= c.last; ++column) {
                const int at = c.y * 320 + column;
                const int source = (c.y - 1) * 320 + column - 1;
                expected[static_cast<std::size_t>(at)] =
                    kind == 0   ? 0
                    : kind == 1 ? 77
                                : buffer[static_cast<std::size_t>(source)];
            }
            ASSERT_EQ(Screen(), expected);
        }
    }
}

TEST_F(PixelsTest, CopySpanShowsTheBufferOnePixelUpAndLeft) {
    vga::CopySpanFromBuffer(1, 1, 0);
    EXPECT_EQ(screen()[321], buffer[0]);

    // A meter span: screen columns 76-117 of row 150 from buffer columns 75-116 of row 149.
    vga::CopySpanFromBuffer(76, 150, 41);
    for (int c = 76; c <= 117; ++c)
        ASSERT_EQ(screen()[150 * 320 + c], buffer[149 * 320 + c - 1]) << c;
    EXPECT_EQ(screen()[150 * 320 + 75], kScreenMark);
    EXPECT_EQ(screen()[150 * 320 + 118], kScreenMark);

    // Column 0 takes the last pixel of the buffer row two up.
    vga::CopySpanFromBuffer(0, 2, 0);
    EXPECT_EQ(screen()[2 * 320], buffer[319]);

    // The bottom row: its source is buffer row 198, the buffer's last row is never needed.
    vga::CopySpanFromBuffer(1, 199, 318);
    for (int c = 1; c <= 319; ++c)
        ASSERT_EQ(screen()[199 * 320 + c], buffer[198 * 320 + c - 1]) << c;
}

TEST_F(PixelsTest, CopySpanSourceOutsideTheBufferGivesColourZero) {
    // Row 0 (source row -1) and column 0 of row 1 (index -1) lie before the buffer.
    vga::CopySpanFromBuffer(0, 0, 319);
    for (int c = 0; c < 320; ++c) ASSERT_EQ(screen()[c], 0) << c;
    vga::CopySpanFromBuffer(0, 1, 0);
    EXPECT_EQ(screen()[320], 0);
    EXPECT_EQ(screen()[321], kScreenMark);
    // Without a buffer the copy still draws, in colour 0.
    vga::BackBuffer() = nullptr;
    vga::CopySpanFromBuffer(10, 10, 2);
    for (int c = 10; c <= 12; ++c) EXPECT_EQ(screen()[10 * 320 + c], 0) << c;
}

}  // namespace
