// The modelled PC's services: keyboard, console, files, heap, random source, clock, far calls.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <filesystem>

#include "platform/bios_keys.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/cpu.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "platform/keyboard.h"
#include "platform/random.h"
#include "support/test_host.h"

namespace {

using testing_support::DataFolder;
using testing_support::Rig;

class PlatformTest : public ::testing::Test {
  protected:
    DataFolder folder;
    Rig rig{folder.Path()};
    platform::Machine& m() { return *rig.machine; }
};

TEST_F(PlatformTest, KeysWithoutACharacterAreReadInTwoParts) {
    m().keyboard.Press({0, 0x3B});  // F1
    m().keyboard.Press({'a', 0x1E});
    EXPECT_TRUE(platform::KeyPressed());
    EXPECT_EQ(platform::ReadKey(), 0);
    EXPECT_TRUE(platform::KeyPressed());  // the held-back scan code counts as a waiting key
    EXPECT_EQ(platform::ReadKey(), 0x3B);
    EXPECT_EQ(platform::ReadKey(), 'a');
    EXPECT_FALSE(platform::KeyPressed());
}

// Whoever types (a window, a page, a key script), the BIOS buffer holds 15 keys; Ctrl-Break still
// gets through a full buffer.
TEST_F(PlatformTest, TheKeyBufferHoldsFifteenKeys) {
    for (int i = 0; i < 20; ++i) m().keyboard.Press({static_cast<std::uint8_t>('a' + i), 0x1E});
    EXPECT_EQ(m().keyboard.QueuedKeys(), 15U);
    m().keyboard.PressCtrlBreak();
    EXPECT_EQ(m().keyboard.QueuedKeys(), 16U);
    EXPECT_TRUE(m().keyboard.breakPending);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(m().keyboard.TakeCharacter(), 'a' + i);
}

// A script's key names press what the keyboard's own keys give.
TEST(BiosKeys, ScriptNamesAreKeysOfTheKeyboard) {
    struct Case {
        const char* name;
        const char* code;
        platform::KeyModifiers modifiers;
    };
    const Case cases[] = {
        {"Enter", "Enter", {}},
        {"esc", "Escape", {}},
        {"a", "KeyA", {}},
        {"Q", "KeyQ", {.shift = true}},
        {"7", "Digit7", {}},
        {"F11", "F11", {}},
        {"PgDn", "PageDown", {}},
        {"left", "ArrowLeft", {}},
        {"CtrlC", "KeyC", {.ctrl = true}},
        {"Numpad5", "Numpad5", {}},
        {"keya", "KeyA", {}},
        {"Shift+F1", "F1", {.shift = true}},
        {"ctrl+LEFT", "ArrowLeft", {.ctrl = true}},
        {"Alt+x", "KeyX", {.alt = true}},
        {"Ctrl+A", "KeyA", {.ctrl = true}},
        {"Shift+Numpad7", "Numpad7", {.shift = true}},
    };
    for (const Case& c : cases) {
        const auto named = platform::KeyByName(c.name);
        const auto key = platform::BiosKey(c.code, c.modifiers);
        ASSERT_TRUE(named && key) << c.name;
        EXPECT_EQ(named->key.character, key->character) << c.name;
        EXPECT_EQ(named->key.scanCode, key->scanCode) << c.name;
    }
    for (const char* unknown :
         {"", "ab", "Key1", "Ctrl", "?", "Ctrl+", "Meta+a", "Ctrl+1", "Alt+Numpad7"}) {
        EXPECT_FALSE(platform::KeyByName(unknown)) << unknown;
    }
    EXPECT_TRUE(platform::KeyByName("ctrlBREAK")->ctrlBreak);
}

// A run's saved script names every key the keyboard delivered: every pair any key gives with any
// modifiers and lock states has a name that reads back as that pair.
TEST(BiosKeys, EveryKeyTheKeyboardGivesHasANameReadBack) {
    std::size_t pairs = 0;
    for (const std::string_view code : platform::KeyCodes()) {
        for (int bits = 0; bits < 32; ++bits) {
            const platform::KeyModifiers modifiers{(bits & 1) != 0, (bits & 2) != 0,
                                                   (bits & 4) != 0, (bits & 8) != 0,
                                                   (bits & 16) != 0};
            const auto key = platform::BiosKey(code, modifiers);
            if (!key) continue;
            ++pairs;
            const std::string name = platform::KeyName({*key, false});
            const auto back = platform::KeyByName(name);
            ASSERT_TRUE(back) << code << " " << bits << ": '" << name << "'";
            EXPECT_FALSE(back->ctrlBreak);
            EXPECT_EQ(back->key.character, key->character) << code << " " << bits << " " << name;
            EXPECT_EQ(back->key.scanCode, key->scanCode) << code << " " << bits << " " << name;
        }
    }
    EXPECT_GT(pairs, 500U);
    EXPECT_EQ(platform::KeyName({{13, 0x1C}, false}), "Enter");
    EXPECT_EQ(platform::KeyName({{'Q', 0x10}, false}), "Q");
    EXPECT_EQ(platform::KeyName({{0, 0x54}, false}), "Shift+F1");
    EXPECT_EQ(platform::KeyName({{}, true}), "CtrlBreak");
}

TEST_F(PlatformTest, KeyPressedTakesNothingAndReadKeyWaitsForAKey) {
    rig.host.PressAt(5, {27, 0x01});
    EXPECT_FALSE(platform::KeyPressed());
    EXPECT_EQ(platform::ReadKey(), 27);
    EXPECT_EQ(m().clock.Retraces(), 5U);
}

TEST_F(PlatformTest, CtrlBreakActsOnTheNextKeyReadOrConsoleWrite) {
    struct Case {
        const char* what;
        std::function<void()> act;
    };
    const std::vector<Case> cases = {
        {"key read", [] { platform::ReadKey(); }},
        {"write", [] { platform::Write("x"); }},
        {"write line", [] { platform::WriteLn("x"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DataFolder f;
        Rig r(f.Path());
        r.machine->keyboard.PressCtrlBreak();
        EXPECT_TRUE(platform::KeyPressed());  // a running scene ends as if a key had been pressed
        EXPECT_EQ(r.Run(c.act), 255);
        EXPECT_EQ(r.host.console, "^C\r\n");
    }
}

TEST_F(PlatformTest, ConsoleWritesGoToTheScreenAndToStandardOutput) {
    platform::TextColor(15);
    platform::WriteLn("Hi");
    platform::Write("!");
    EXPECT_EQ(rig.host.console, "Hi\r\n!");
    const auto& cells = m().vga.TextCells();
    EXPECT_EQ(cells[0].character, 'H');
    EXPECT_EQ(cells[0].attribute, 0x0F);
    EXPECT_EQ(cells[80].character, '!');
    EXPECT_EQ(m().vga.CursorRow(), 1);
    EXPECT_EQ(m().vga.CursorColumn(), 1);
}

TEST_F(PlatformTest, ConsoleInGraphicsModeDrawsEightByEightGlyphsInWhite) {
    m().vga.SetMode(0x13);
    platform::Write("I");
    const auto& video = m().vga.VideoMemory();
    int lit = 0;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            const std::uint8_t p = video[y * 320 + x];
            EXPECT_TRUE(p == 0 || p == 15);
            lit += p == 15;
        }
    }
    EXPECT_GT(lit, 4);
    EXPECT_EQ(m().vga.CursorColumn(), 1);
}

TEST_F(PlatformTest, FileNamesMatchWithoutCaseAndNeverLeaveTheFolder) {
    namespace fs = std::filesystem;
    folder.Write("QOM2.zuv", {1, 2, 3});
    fs::create_directories(folder.Path() / "sub");
    folder.Write("sub/deep.bin", {4});
    folder.Write("Twin.bin", {5});  // three names that differ only in case
    folder.Write("TWIN.bin", {6});
    folder.Write("twin.bin", {7});
    // A folder beside the data folder, with a file the intro must never read and a link back in.
    DataFolder outside;
    outside.Write("secret.bin", {0xEE});
    fs::create_directories(outside.Path() / "dir");
    fs::create_symlink(folder.Path() / "QOM2.zuv", outside.Path() / "back.bin");
    const fs::path out = fs::relative(outside.Path(), folder.Path());  // ../zuv-test-...
    const auto link = [&](const fs::path& target, const char* name) {
        fs::create_symlink(target, folder.Path() / name);
    };
    link("QOM2.zuv", "inside.zuv");
    link("sub/deep.bin", "deep.zuv");
    link("sub/../QOM2.zuv", "down_up.zuv");
    link("../QOM2.zuv", "sub/up.bin");
    link("sub/up.bin", "chain.zuv");  // a link to a link in the sub folder that climbs back
    link(outside.Path() / "secret.bin", "absolute.zuv");
    link(out / "secret.bin", "relative.zuv");
    link(folder.Path() / "QOM2.zuv", "absolute_in.zuv");  // absolute, though it points inside
    link(out / "back.bin", "round_trip.zuv");             // out and back in again
    link(out / "dir", "out_dir.zuv");
    link("sub", "dir.zuv");
    link(".", "dot.zuv");
    link("missing.bin", "dangling.zuv");
    link("loop.zuv", "loop.zuv");

    // Watch the outside folder: not even a directory there may be opened.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, outside.Path().c_str(), IN_OPEN | IN_ACCESS), 0);

    struct Case {
        const char* name;
        std::uint16_t result;
        std::uint8_t firstByte;  // of the file opened; 0 when refused
    };
    for (const Case c : {
             Case{"qom2.ZUV", 0, 1},
             Case{"QOM2.zuv", 0, 1},
             Case{"qom2.zu", 2, 0},
             Case{"", 2, 0},
             Case{"../QOM2.zuv", 2, 0},
             Case{"sub/../QOM2.zuv", 2, 0},
             Case{"..", 2, 0},
             Case{"C:QOM2.zuv", 2, 0},
             Case{"\\QOM2.zuv", 2, 0},
             Case{"sub", 5, 0},
             Case{"twin.bin", 0, 7},  // the exact name first,
             Case{"TWIN.bin", 0, 6},
             Case{"Twin.bin", 0, 5},
             Case{"tWIN.BIN", 0, 6},  // else the first in byte order: "TWIN.bin"
             Case{"INSIDE.zuv", 0, 1},
             Case{"deep.zuv", 0, 4},
             Case{"down_up.zuv", 0, 1},
             Case{"chain.zuv", 0, 1},
             Case{"absolute.zuv", 5, 0},
             Case{"relative.zuv", 5, 0},
             Case{"absolute_in.zuv", 5, 0},
             Case{"round_trip.zuv", 5, 0},
             Case{"out_dir.zuv", 5, 0},
             Case{"dir.zuv", 5, 0},
             Case{"dot.zuv", 5, 0},
             Case{"dangling.zuv", 2, 0},
             Case{"loop.zuv", 5, 0},
         }) {
        SCOPED_TRACE(c.name);
        platform::File file;
        EXPECT_EQ(platform::Reset(file, c.name, 1), c.result);
        EXPECT_EQ(file.IsOpen(), c.result == 0);
        if (!file.IsOpen()) continue;
        std::uint8_t first = 0;
        EXPECT_EQ(platform::BlockRead(file, &first, 1, nullptr), 0);
        EXPECT_EQ(first, c.firstByte);
        platform::Close(file);
    }
    EXPECT_EQ(m().files.OpenCount(), 0);
    std::array<char, 4096> events;
    EXPECT_EQ(::read(watch, events.data(), events.size()), -1) << "a file outside was opened";
    ::close(watch);
}

TEST_F(PlatformTest, ReadsWithAndWithoutACount) {
    folder.Write("r.bin", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    platform::File file;
    ASSERT_EQ(platform::Reset(file, "r.bin", 4), 0);
    std::uint8_t buffer[16] = {};
    std::uint32_t got = 99;
    EXPECT_EQ(platform::BlockRead(file, buffer, 1, nullptr), 0);
    EXPECT_EQ(buffer[3], 4);
    EXPECT_EQ(platform::BlockRead(file, buffer, 3, &got), 0);  // two bytes short of a record
    EXPECT_EQ(got, 1U);
    EXPECT_EQ(buffer[0], 5);
    EXPECT_EQ(platform::BlockRead(file, buffer, 1, nullptr), 100);
    EXPECT_EQ(platform::Seek(file, 1), 0);
    EXPECT_EQ(platform::BlockRead(file, buffer, 1, nullptr), 0);
    EXPECT_EQ(buffer[0], 5);
    EXPECT_EQ(platform::Seek(file, 1000),
              0);  // past the end is no error; the read delivers nothing
    EXPECT_EQ(platform::BlockRead(file, buffer, 2, &got), 0);
    EXPECT_EQ(got, 0U);
    EXPECT_EQ(platform::Close(file), 0);
    EXPECT_EQ(platform::Close(file), 103);
    EXPECT_EQ(platform::BlockRead(file, buffer, 1, nullptr), 103);
}

// Reading the disk takes machine time, passed when the file is closed: the access, then every
// byte that arrived (a read past the end brings nothing and costs nothing).
TEST_F(PlatformTest, ReadingTheDiskTakesMachineTime) {
    folder.Write("d.bin", std::vector<std::uint8_t>(3000, 7));
    std::vector<std::uint8_t> buffer(4096);
    platform::File file;
    const std::uint64_t before = m().clock.NowUs();
    ASSERT_EQ(platform::Reset(file, "d.bin", 1), 0);
    std::uint32_t got = 0;
    ASSERT_EQ(platform::BlockRead(file, buffer.data(), 1000, &got), 0);
    ASSERT_EQ(platform::BlockRead(file, buffer.data(), 4096, &got), 0);  // 2000 of them
    EXPECT_EQ(m().clock.NowUs(), before);  // nothing passes until the close
    ASSERT_EQ(platform::Close(file), 0);
    EXPECT_EQ(m().clock.NowUs(),
              before + platform::kDiskAccessUs + 3000 * platform::kDiskUsPerByte);
    const std::uint64_t retraces = m().clock.Retraces();
    EXPECT_EQ(platform::Reset(file, "missing.bin", 1), 2);  // a name that is not there: no time
    EXPECT_EQ(m().clock.Retraces(), retraces);
}

TEST_F(PlatformTest, HeapBudgetAndAlignment) {
    DataFolder f;
    Rig r(f.Path(), 1000);
    std::uint8_t* a = r.machine->heap.Take(500);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % 16, 0U);
    EXPECT_EQ(r.machine->heap.Take(497), nullptr);  // 512 + 512 > 1000
    std::uint8_t* b = r.machine->heap.Take(480);
    EXPECT_NE(b, nullptr);
    EXPECT_FALSE(r.machine->heap.Give(a, 499));  // the wrong size is not a block
    EXPECT_TRUE(r.machine->heap.Give(a, 500));
    EXPECT_EQ(r.Run([&] { platform::GetMem(1000, {0x12, 0x34}); }), 203);
    EXPECT_EQ(r.host.console, "Runtime error 203 at 0012:0034.\r\n");
    EXPECT_TRUE(r.machine->heap.Give(b, 480));
    EXPECT_EQ(r.machine->heap.Used(), 0U);
}

TEST_F(PlatformTest, RandomDrawsAreFixedBySeedAndInRange) {
    platform::Randomize();  // the rig's seed is 1234
    std::vector<std::uint16_t> first;
    for (int i = 0; i < 200; ++i) {
        const std::uint16_t v = platform::Random(520);
        ASSERT_LT(v, 520);
        first.push_back(v);
    }
    platform::Randomize();
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(platform::Random(520), first[static_cast<std::size_t>(i)]);
    // The generator is ours: these values hold on every compiler and library.
    platform::RandomSource source;
    source.seed = 1;
    EXPECT_EQ(source.Next(1000), 31U);
    EXPECT_EQ(source.seed, 134775814U);
    EXPECT_EQ(platform::Random(0), 0);
}

TEST_F(PlatformTest, RetracesComeAt70086MilliHertz) {
    EXPECT_EQ(platform::RetraceTimeUs(1), 14268U);
    EXPECT_EQ(platform::RetraceTimeUs(70086), 1'000'000'000U);  // 70086 retraces in 1000 s
    platform::Delay(1000);
    EXPECT_EQ(m().clock.Retraces(), 70U);
    EXPECT_EQ(m().clock.NowUs(), 1'000'000U);
    platform::WaitRetrace();
    EXPECT_EQ(m().clock.Retraces(), 71U);
    EXPECT_EQ(m().clock.NowUs(), platform::RetraceTimeUs(71));
}

TEST_F(PlatformTest, UnpacedFramesDoNotWait) {
    DataFolder f;
    Rig r(f.Path(), 256000, 1, false);
    platform::WaitRetrace();
    EXPECT_EQ(r.machine->clock.NowUs(), 0U);
    EXPECT_EQ(r.host.unpacedFrames, 1U);
}

TEST_F(PlatformTest, GatesMustBeSignedAndInsideTheBlock) {
    std::uint8_t block[16] = {};
    platform::EncodeGate({3, 0xBEEF}, block + 4);
    platform::Gate gate;
    EXPECT_TRUE(platform::DecodeGate(block, 16, 4, gate));
    EXPECT_EQ(gate.operation, 3);
    EXPECT_EQ(gate.operand, 0xBEEF);
    EXPECT_FALSE(platform::DecodeGate(block, 9, 4, gate));   // runs past the block
    EXPECT_FALSE(platform::DecodeGate(block, 16, 5, gate));  // not at a gate
    EXPECT_FALSE(platform::DecodeGate(block, 16, 60000, gate));
    block[7] ^= 1;  // broken check byte
    EXPECT_FALSE(platform::DecodeGate(block, 16, 4, gate));
}

}  // namespace
