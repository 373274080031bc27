// Picture files: the existence test, palette and image reads, short and long files, the two stops.
#include "vga/picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/vga_adapter.h"
#include "support/test_host.h"
#include "vga/pixels.h"

namespace {

using testing_support::DataFolder;
using testing_support::Rig;

// A full file is 768 palette bytes (256 entries of three components) followed by 64000 image
// bytes, 320 by 200, so the last valid index is 64767.
constexpr std::size_t kFileBytes = 768 + 64000;

// A picture file whose every byte differs from its neighbours: palette components 0-63 that differ
// per channel, image bytes that differ per column and per row.
std::vector<std::uint8_t> Picture(std::size_t size = kFileBytes) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        if (i < 768) {
            // The sum grows by 7 or 8 from one byte to the next, so neighbours still differ after
            // the modulo; byte 9 gives (63 + 3) % 64 = 2.
            bytes[i] = static_cast<std::uint8_t>((i * 7 + i / 3) % 64);
        } else {
            const std::size_t p = i - 768;
            // The cast keeps the low eight bits. Pixel 320, the first of row 1, gives 960 + 5 + 1
            // = 966, stored as 198, while pixel 0 above it is 1, so an image shifted by a row or a
            // column cannot compare equal.
            bytes[i] = static_cast<std::uint8_t>(p * 3 + p / 320 * 5 + 1);
        }
    }
    return bytes;
}

// Each test starts in graphics mode with the screen filled with 3 and the back buffer with 9, so a
// byte that a read left alone can be told from one it wrote.
class PictureTest : public ::testing::Test {
  protected:
    PictureTest() {
        rig.machine->vga.SetMode(vga::kModeGraphics);
        std::fill_n(vga::ScreenPage(), vga::kVideoBytes, std::uint8_t{3});
        vga::BackBuffer() = buffer.data();
    }
    // The back buffer pointer is global and does not own the vector, so it is cleared before the
    // fixture's storage goes away.
    ~PictureTest() override { vga::BackBuffer() = nullptr; }

    const platform::VgaAdapter& adapter() const { return rig.machine->vga; }
    std::vector<std::uint8_t> Screen() const {
        return {adapter().VideoMemory().begin(), adapter().VideoMemory().end()};
    }

    DataFolder folder;
    // The rig is built from the folder's path, so it must stay declared after the folder; it is
    // then also destroyed first.
    Rig rig{folder.Path()};
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(vga::kBackBufferBytes, 9);
};

TEST_F(PictureTest, FileExistsOnlyForANamedFileThatOpens) {
    folder.Write("qom7.zuv", Picture(10));
    folder.Write("empty.zuv", {});
    std::filesystem::create_directory(folder.Path() / "folder.zuv");
    EXPECT_TRUE(vga::FileExists("qom7.zuv"));
    EXPECT_TRUE(vga::FileExists("QOM7.ZUV"));
    EXPECT_TRUE(vga::FileExists("empty.zuv"));
    EXPECT_FALSE(vga::FileExists(""));
    EXPECT_FALSE(vga::FileExists("missing.zuv"));
    EXPECT_FALSE(vga::FileExists("folder.zuv"));  // found but cannot be opened
    EXPECT_FALSE(vga::FileExists("../qom7.zuv"));
    // A failed test leaves nothing pending and nothing open: the next read works.
    vga::Palette palette{};
    // Run gives -1 when the action returns normally; a program that stops gives its exit code
    // instead, as the two stop tests below show.
    EXPECT_EQ(rig.Run([&palette] { vga::LoadPicturePalette("qom7.zuv", palette); }), -1);
    // Index 9 is the last byte of the ten-byte file. Its value is 2 while the palette started at
    // zero, so a match proves that the byte arrived.
    EXPECT_EQ(palette[9], Picture(10)[9]);
    EXPECT_EQ(rig.machine->files.OpenCount(), 0);
}

TEST_F(PictureTest, ShowPictureSetsTheColoursThenTheImage) {
    const std::vector<std::uint8_t> file = Picture();
    for (const std::size_t size : {kFileBytes, kFileBytes + 1000}) {
        SCOPED_TRACE(size);
        std::vector<std::uint8_t> bytes = file;
        bytes.resize(size, 0xEE);  // anything behind the image is never read
        folder.Write("qom7.zuv", bytes);
        // The second pass needs a fresh screen, or the image left by the first would satisfy the
        // comparison even if nothing were drawn.
        std::fill_n(vga::ScreenPage(), vga::kVideoBytes, std::uint8_t{3});
        // The file holds 42, 49, 56 for entry 255, so these three different values reveal whether
        // that entry was overwritten.
        rig.machine->vga.SetDacEntry(255, 11, 22, 33);
        ASSERT_EQ(rig.Run([] { vga::ShowPicture("qom7.zuv"); }), -1);

        EXPECT_EQ(Screen(), std::vector<std::uint8_t>(file.begin() + 768, file.end()));
        EXPECT_EQ(adapter().VideoMemory()[0], file[768]);
        EXPECT_EQ(adapter().VideoMemory()[63999], file[64767]);
        // Entries 0-254 from the file; entry 255 never reaches the DAC.
        EXPECT_TRUE(std::equal(file.begin(), file.begin() + 765, adapter().Dac().begin()));
        EXPECT_EQ(adapter().Dac()[765], 11);
        EXPECT_EQ(adapter().Dac()[766], 22);
        EXPECT_EQ(adapter().Dac()[767], 33);
        EXPECT_EQ(rig.machine->files.OpenCount(), 0);
    }
}

// The 1000 bytes hold a whole palette and 232 pixels, less than one row; the rest of the screen
// must keep its 3, and the run must still end normally.
TEST_F(PictureTest, AShortFileReplacesOnlyWhatItHolds) {
    const std::vector<std::uint8_t> file = Picture(1000);
    folder.Write("short.zuv", file);
    ASSERT_EQ(rig.Run([] { vga::ShowPicture("short.zuv"); }), -1);
    std::vector<std::uint8_t> expected(vga::kVideoBytes, 3);
    std::copy(file.begin() + 768, file.end(), expected.begin());  // pixels (0, 0) to (231, 0)
    EXPECT_EQ(Screen(), expected);
    EXPECT_TRUE(std::equal(file.begin(), file.begin() + 765, adapter().Dac().begin()));

    // A short palette keeps the rest of the caller's palette.
    folder.Write("tiny.zuv", Picture(300));
    vga::Palette palette;
    // A nonzero filler also catches a load that clears the palette before reading.
    palette.fill(0x2A);
    ASSERT_EQ(rig.Run([&palette] { vga::LoadPicturePalette("tiny.zuv", palette); }), -1);
    for (std::size_t i = 0; i < palette.size(); ++i) {
        // 300 bytes fill entries 0 to 99; from index 300 on the filler must survive.
        ASSERT_EQ(palette[i], i < 300 ? Picture(300)[i] : 0x2A) << i;
    }
}

// The function takes no file name and draws nothing: it skips the palette and fills the back
// buffer, so screen and DAC are compared with copies taken beforehand.
TEST_F(PictureTest, LoadPictureToBufferReadsTheImageOfQom4Only) {
    const std::vector<std::uint8_t> file = Picture();
    folder.Write("QOM4.zuv", file);
    const std::vector<std::uint8_t> screen = Screen();
    const auto dac = adapter().Dac();
    ASSERT_EQ(rig.Run([] { vga::LoadPictureToBuffer(); }), -1);
    EXPECT_EQ(buffer, std::vector<std::uint8_t>(file.begin() + 768, file.end()));
    EXPECT_EQ(Screen(), screen);
    EXPECT_EQ(adapter().Dac(), dac);

    // A file of only a palette leaves the buffer as it was: the seek past the end is no error.
    folder.Write("QOM4.zuv", Picture(768));
    // Refilling in place removes the first image and keeps the vector's storage, so the global
    // back buffer pointer stays valid.
    std::fill(buffer.begin(), buffer.end(), std::uint8_t{9});
    ASSERT_EQ(rig.Run([] { vga::LoadPictureToBuffer(); }), -1);
    EXPECT_EQ(buffer, std::vector<std::uint8_t>(vga::kBackBufferBytes, 9));
}

TEST_F(PictureTest, AMissingPictureSwitchesToTextAndSaysSo) {
    struct Case {
        const char* what;
        std::function<void()> act;
    };
    const std::vector<Case> cases = {
        {"show", [] { vga::ShowPicture("qom7.zuv"); }},
        {"palette",
         [] {
             vga::Palette palette{};
             vga::LoadPicturePalette("qom7.zuv", palette);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DataFolder f;
        // Each case gets its own machine and empty folder, because the previous case has halted
        // and left text mode behind.
        Rig r(f.Path());
        r.machine->vga.SetMode(vga::kModeGraphics);
        // Dropping the events of the setup leaves just those of the run for the order check at the
        // end.
        r.host.events.clear();
        // The missing file is handled by the picture code itself: it halts with exit code 0,
        // unlike the run-time error 2 of the last test.
        EXPECT_EQ(r.Run(c.act), 0);
        EXPECT_EQ(r.host.console, "Couldn't find PictureFile");
        EXPECT_EQ(r.machine->vga.Mode(), vga::kModeText80Grey);
        std::string row;
        // The message is exactly 25 characters long, so it fills columns 0 to 24 and the cursor
        // rests in column 25.
        for (int col = 0; col < 25; ++col)
            row += static_cast<char>(r.machine->vga.TextCells()[col].character);
        EXPECT_EQ(row, "Couldn't find PictureFile");
        EXPECT_EQ(r.machine->vga.CursorRow(), 0);  // no line end
        EXPECT_EQ(r.machine->vga.CursorColumn(), 25);
        // Nothing reached the DAC before the mode set: it holds the text mode's colours.
        EXPECT_EQ(r.machine->vga.Dac(), platform::VgaAdapter::DefaultTextDac());
        std::vector<std::string> kinds;
        for (const auto& e : r.host.events) kinds.push_back(e.kind);
        // The order matters: text written before the mode change would be drawn as pixels in
        // graphics mode instead of landing in the text cells.
        EXPECT_EQ(kinds, (std::vector<std::string>{"mode", "console", "halt"}));
    }
}

TEST_F(PictureTest, AMissingQom4IsARunTimeErrorNotTheMessage) {
    // Code 2 is what opening a missing file reports; here it ends the program as a run-time error,
    // with the graphics mode and the buffer left as they were.
    EXPECT_EQ(rig.Run([] { vga::LoadPictureToBuffer(); }), 2);
    EXPECT_EQ(rig.host.console, "Runtime error 002 at 01A2:01B4.\r\n");
    EXPECT_EQ(adapter().Mode(), vga::kModeGraphics);
    EXPECT_EQ(buffer, std::vector<std::uint8_t>(vga::kBackBufferBytes, 9));
}

}  // namespace
