// The DAC rules, the BIOS and port access, the saved palette and the fade levels.
#include "vga/palette.h"

#include <gtest/gtest.h>

#include "platform/vga_adapter.h"
#include "support/test_host.h"

namespace {

using testing_support::DataFolder;
using testing_support::Rig;

// The vga calls under test take no machine argument, while the checks read the rig's adapter, so
// both have to reach the same DAC.
class PaletteTest : public ::testing::Test {
  protected:
    // Must stay declared before the rig: members are built in this order, and the rig takes the
    // folder's path.
    DataFolder folder;
    Rig rig{folder.Path()};
    platform::VgaAdapter& adapter() { return rig.machine->vga; }

    // A palette where every component differs, so a swapped channel or entry shows.
    static vga::Palette Distinct() {
        vga::Palette p{};
        // The remainder keeps values within 0 to 63, so the DAC's six bits hold them unchanged.
        // Component 5 is (35 + 1) % 64 = 36.
        for (int i = 0; i < 768; ++i) p[i] = static_cast<std::uint8_t>((i * 7 + i / 3) % 64);
        return p;
    }
    // Loads all 256 entries straight through the adapter, so a test can set up the DAC without the
    // vga calls it is checking.
    void FillDac(const vga::Palette& p) {
        for (int i = 0; i < 256; ++i) {
            adapter().SetDacEntry(static_cast<std::uint8_t>(i), p[i * 3], p[i * 3 + 1],
                                  p[i * 3 + 2]);
        }
    }
};

TEST_F(PaletteTest, EveryComponentKeepsItsLowSixBits) {
    for (int v = 0; v < 256; ++v) {
        const auto value = static_cast<std::uint8_t>(v);
        // Red and green always add up to 63 after masking, so they can never be equal and a swap
        // would show. For v = 200 red is 8 and green is 55.
        vga::SetDacColor(value, static_cast<std::uint8_t>(255 - v), value, 9);
        std::uint8_t r = 0, g = 0, b = 0;
        vga::ReadDacColor(9, r, g, b);
        ASSERT_EQ(r, v & 63);
        ASSERT_EQ(g, (255 - v) & 63);
        ASSERT_EQ(b, v & 63);
    }
}

TEST_F(PaletteTest, SetDacColorTakesTheIndexLast) {
    // 64 has none of its low six bits set, so it is stored as 0. The variables below start at 1 to
    // prove that the read really writes them.
    vga::SetDacColor(64, 64, 64, 0);
    std::uint8_t r = 1, g = 1, b = 1;
    vga::ReadDacColor(0, r, g, b);
    EXPECT_EQ((std::array<int, 3>{r, g, b}), (std::array<int, 3>{0, 0, 0}));
    vga::SetDacColor(10, 20, 30, 200);
    vga::ReadDacColor(200, r, g, b);
    EXPECT_EQ((std::array<int, 3>{r, g, b}), (std::array<int, 3>{10, 20, 30}));
}

TEST_F(PaletteTest, WriteDacColorGoesThroughThePortsAndSetsOnlyItsEntry) {
    // A copy, taken before the write, so that the comparison covers all 768 components and catches
    // a write to a neighbouring entry.
    const auto before = adapter().Dac();
    vga::WriteDacColor(77, 1, 2, 3);
    auto expected = before;
    expected[77 * 3] = 1;
    expected[77 * 3 + 1] = 2;
    expected[77 * 3 + 2] = 3;
    EXPECT_EQ(adapter().Dac(), expected);
}

TEST_F(PaletteTest, BlockCallSetsEntries0To254AndLeavesTheCallersPalette) {
    // Marks the last entry with values the block call has to leave alone; they differ from the 63
    // put in the palette's own red for that entry.
    adapter().SetDacEntry(255, 11, 22, 33);
    vga::Palette p = Distinct();
    p[765] = 63;  // the palette's entry 255 must not reach the DAC
    const vga::Palette copy = p;
    vga::SetDacBlock(p);
    EXPECT_EQ(p, copy);
    // 765 is 255 entries of three components, which stops just before entry 255.
    for (int i = 0; i < 765; ++i) ASSERT_EQ(adapter().Dac()[i], p[i]) << i;
    EXPECT_EQ(adapter().Dac()[765], 11);
    EXPECT_EQ(adapter().Dac()[766], 22);
    EXPECT_EQ(adapter().Dac()[767], 33);
    const auto blocks = rig.host.EventsOf("dac_block");
    // One event for the whole palette: the colours go as a single block, not entry by entry.
    ASSERT_EQ(blocks.size(), 1U);
    EXPECT_EQ(blocks[0].fields, "\"first\":0,\"count\":255");
}

TEST_F(PaletteTest, FadeLevelsScaleTheCapture) {
    const vga::Palette p = Distinct();
    FillDac(p);
    // Copies the DAC as it stands, so the colours must be loaded first. The fades below take their
    // values from this copy.
    vga::CapturePalette();
    EXPECT_EQ(vga::SavedPalette(), p);
    for (const int level : {64, 63, 32, 17, 2, 1, 0}) {
        vga::ApplyFadeLevel(static_cast<std::uint8_t>(level));
        // Each level is compared with the captured colours, not with the previous level, so fades
        // must not build on one another. A component of 22 at level 17 gives 374 / 64 = 5.
        for (int i = 0; i < 768; ++i) ASSERT_EQ(adapter().Dac()[i], p[i] * level / 64) << level;
    }
    // A fade never changes the capture: level 64 gives the colours back.
    vga::ApplyFadeLevel(64);
    EXPECT_EQ(adapter().Dac(), p);
    EXPECT_EQ(vga::SavedPalette(), p);
}

TEST_F(PaletteTest, HalfLevelRoundsDown) {
    // At level 32, 63 becomes 31.5 and is cut to 31, and 1 becomes 0.5 and is cut to 0.
    vga::SetDacColor(63, 1, 0, 5);
    vga::CapturePalette();
    vga::ApplyFadeLevel(32);
    std::uint8_t r = 0, g = 0, b = 0;
    vga::ReadDacColor(5, r, g, b);
    EXPECT_EQ((std::array<int, 3>{r, g, b}), (std::array<int, 3>{31, 0, 0}));
}

TEST_F(PaletteTest, ModeSetLoadsTheModesDefaultColours) {
    vga::SetVideoMode(0x13);
    EXPECT_EQ(adapter().Dac(), platform::VgaAdapter::DefaultGraphicsDac());
    const auto& g = platform::VgaAdapter::DefaultGraphicsDac();
    // Spot checks of the standard table: light grey 7, white 15, grey ramp, first hue, black tail.
    EXPECT_EQ((std::array<int, 3>{g[21], g[22], g[23]}), (std::array<int, 3>{42, 42, 42}));
    // An entry starts at three times its number, so 45 is entry 15.
    EXPECT_EQ((std::array<int, 3>{g[45], g[46], g[47]}), (std::array<int, 3>{63, 63, 63}));
    EXPECT_EQ(g[31 * 3], 63);
    EXPECT_EQ((std::array<int, 3>{g[96], g[97], g[98]}), (std::array<int, 3>{0, 0, 63}));
    EXPECT_EQ((std::array<int, 3>{g[104 * 3], g[104 * 3 + 1], g[104 * 3 + 2]}),
              (std::array<int, 3>{0, 0, 28}));
    // The black tail runs from entry 248 to 255.
    for (int i = 248 * 3; i < 768; ++i) ASSERT_EQ(g[i], 0);
    vga::SetVideoMode(2);
    EXPECT_EQ(adapter().Dac(), platform::VgaAdapter::DefaultTextDac());
    const auto& t = platform::VgaAdapter::DefaultTextDac();
    // Text colour 6 is brown through attribute entry 20; colour 15 is white through entry 63.
    EXPECT_EQ(adapter().AttributePalette()[6], 20);
    // A text colour passes through the attribute palette before the DAC, so colour 6 is read at
    // entry 20, components 60 to 62.
    EXPECT_EQ((std::array<int, 3>{t[60], t[61], t[62]}), (std::array<int, 3>{42, 21, 0}));
    EXPECT_EQ(adapter().AttributePalette()[15], 63);
    EXPECT_EQ((std::array<int, 3>{t[189], t[190], t[191]}), (std::array<int, 3>{63, 63, 63}));
}

TEST_F(PaletteTest, ModeSetClearsTheScreenAndHomesTheCursor) {
    vga::SetVideoMode(0x13);
    adapter().VideoMemory()[1234] = 9;
    adapter().SetCursor(5, 7);
    // The mode is already 0x13, so this shows that setting the same mode again still clears the
    // memory and the cursor position.
    vga::SetVideoMode(0x13);
    EXPECT_EQ(adapter().VideoMemory()[1234], 0);
    EXPECT_EQ(adapter().CursorRow(), 0);
    EXPECT_EQ(adapter().CursorColumn(), 0);
}

}  // namespace
