// The intro sequence as a whole: its order, its keys, its closing screen and every way it stops.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <vector>

#include "driver_file.h"
#include "platform/files.h"
#include "platform/vga_adapter.h"
#include "screen/screen.h"
#include "support/test_host.h"

namespace {

using testing_support::DataFolder;
using testing_support::RecordedEvent;
using testing_support::Rig;

constexpr platform::Key kEnter{13, 0x1C};
constexpr platform::Key kEsc{27, 0x01};
constexpr platform::Key kF1{0, 0x3B};

const char* const kClosing =
    "The first piece of coding from ZUV has now reached its end.\r\n"
    "Hope you all enjoyed it even though its not something extraordinary\r\n"
    "Bye For Now\r\n";

class IntroTest : public ::testing::Test {
  protected:
    IntroTest() { folder.CopyBuiltData(); }
    DataFolder folder;

    static std::string RowText(const platform::VgaAdapter& adapter, int row) {
        std::string text;
        for (int c = 0; c < platform::kTextColumns; ++c) {
            text +=
                static_cast<char>(adapter.TextCells()[row * platform::kTextColumns + c].character);
        }
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }
    static std::vector<std::string> TuneNames(const Rig& rig) {
        std::vector<std::string> names;
        for (const RecordedEvent& e : rig.host.EventsOf("driver")) {
            const auto at = e.fields.find("\"name\":\"");
            if (at != std::string::npos) {
                names.push_back(e.fields.substr(at + 8, e.fields.find('"', at + 8) - at - 8));
            }
        }
        return names;
    }
    static std::uint64_t RetraceOf(const Rig& rig, const std::string& kind, const std::string& part,
                                   int nth = 0) {
        for (const RecordedEvent& e : rig.host.events) {
            if (e.kind == kind && e.fields.find(part) != std::string::npos && nth-- == 0)
                return e.retrace;
        }
        return 0;
    }
    // The retrace at which scene `scene` (1 or 2) started its tune: its frames begin there, after
    // the set-up has read its files (which takes the disk's time).
    static std::uint64_t SceneStart(const Rig& rig, int scene) {
        return RetraceOf(rig, "driver", "\"entry\":3", scene - 1);
    }
};

TEST_F(IntroTest, NormalRunEndsWithTheClosingLinesInBrightWhite) {
    Rig rig(folder.Path());
    rig.host.PressAt(40, kEnter);
    rig.host.PressAt(200, kEnter);
    EXPECT_EQ(rig.RunIntro(), 0);
    EXPECT_EQ(rig.host.console, kClosing);
    const platform::VgaAdapter& adapter = rig.machine->vga;
    EXPECT_EQ(adapter.Mode(), 2);
    EXPECT_EQ(RowText(adapter, 0), "The first piece of coding from ZUV has now reached its end.");
    EXPECT_EQ(RowText(adapter, 2), "Bye For Now");
    EXPECT_EQ(adapter.TextCells()[0].attribute & 0x0F, 15);
    EXPECT_EQ(adapter.CursorRow(), 3);
    EXPECT_EQ(adapter.CursorColumn(), 0);
    // Text colour 15 shows through DAC entry 63 (white); the ramp left entry 15 at white too.
    const auto& dac = adapter.Dac();
    EXPECT_EQ(dac[63 * 3], 63);
    EXPECT_EQ((std::array<int, 3>{dac[45], dac[46], dac[47]}), (std::array<int, 3>{63, 63, 63}));
    // Both scenes asked for their tunes; the heap is empty again.
    EXPECT_EQ(TuneNames(rig), (std::vector<std::string>{"qom5.zuv", "qom6.zuv"}));
    EXPECT_EQ(rig.machine->heap.Blocks(), 0U);
}

TEST_F(IntroTest, TheSequenceRunsInItsOrder) {
    Rig rig(folder.Path());
    rig.host.PressAt(100, kEnter);
    rig.host.PressAt(300, kEnter);
    ASSERT_EQ(rig.RunIntro(), 0);
    // 64 opening fade steps of 10 ms, then the mode switch, then 63 ramp steps of 20 ms.
    std::vector<std::string> outline;
    for (const RecordedEvent& e : rig.host.events) {
        if (e.kind == "wait" || e.kind == "dac_bios") continue;
        std::string item = e.kind;
        if (e.kind == "mode") item += e.fields.substr(7);
        if (e.kind == "driver") item += e.fields.substr(8, 1);
        if (outline.empty() || outline.back() != item) outline.push_back(item);
    }
    // Each scene: load its tune, its palette (scene one's is set, then shown with the picture),
    // start; after the fade stop and unload. The key read comes between them.
    const std::vector<std::string> expected = {
        "driver0", "driver1", "mode19",   "driver2", "dac_block", "driver3",
        "driver4", "driver5", "key_read", "driver2", "dac_block", "driver3",
        "driver4", "driver5", "key_read", "mode2",   "console",   "halt"};
    EXPECT_EQ(outline, expected);
    const auto waits = rig.host.EventsOf("wait");
    ASSERT_EQ(waits.size(), 127U);
    EXPECT_EQ(waits[0].fields, "\"ms\":10");
    EXPECT_EQ(waits[63].fields, "\"ms\":10");
    EXPECT_EQ(waits[64].fields, "\"ms\":20");
    EXPECT_EQ(rig.host.Count("dac_bios"), 65U + 63U);  // scene two's grey ramp, the closing ramp
    EXPECT_EQ(rig.host.EventsOf("dac_bios").back().fields, "\"index\":15,\"rgb\":[63,63,63]");
}

// The window finds what to draw by comparing video memory with what it shows: through both
// scenes, their fades and the clear between them, every pixel that changes from one retrace to the
// next lies in a run it draws, and what it shows is then the screen.
TEST_F(IntroTest, WhatTheWindowDrawsCoversEveryPixelThatChanged) {
    Rig rig(folder.Path());
    rig.host.PressAt(700, kEnter);
    rig.host.PressAt(1600, kEnter);
    platform::VgaAdapter& adapter = rig.machine->vga;
    hosts::IndexedImage shown;
    hosts::CaptureScreen(adapter, 0, shown);
    hosts::ScreenDamage damage;
    hosts::RowColours colours;
    std::uint64_t frames = 0, changedPixels = 0;
    rig.host.onRetrace = [&](std::uint64_t retrace) {
        if (!adapter.Graphics()) return;
        const auto& now = adapter.VideoMemory();
        const std::vector<std::uint8_t> before = shown.pixels;
        if (shown.width != platform::kScreenWidth) {
            hosts::CaptureScreen(adapter, retrace, shown);  // the switch to mode 13h
            return;
        }
        std::array<std::uint8_t, 768> rgb{};
        for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = hosts::Widen6(adapter.Dac()[i]);
        hosts::UpdateShown(now.data(), rgb, shown, damage, colours);
        ++frames;
        ASSERT_TRUE(std::equal(now.begin(), now.end(), shown.pixels.begin()))
            << "retrace " << retrace;
        for (std::size_t at = 0; at < before.size(); ++at) {
            if (before[at] == now[at]) continue;
            ++changedPixels;
            const int x = static_cast<int>(at % platform::kScreenWidth);
            const int y = static_cast<int>(at / platform::kScreenWidth);
            ASSERT_TRUE(std::any_of(damage.runs.begin(), damage.runs.end(),
                                    [&](const hosts::ScreenDamage::Run& run) {
                                        return run.y == y && x >= run.first && x < run.last;
                                    }))
                << "pixel " << x << "," << y << " changed undrawn at retrace " << retrace;
        }
    };
    EXPECT_EQ(rig.RunIntro(), 0);
    EXPECT_GT(frames, 1500U);
    EXPECT_GT(changedPixels, frames * 100);
}

TEST_F(IntroTest, EscAfterSceneOneSkipsSceneTwo) {
    Rig rig(folder.Path());
    rig.host.PressAt(60, kEsc);
    EXPECT_EQ(rig.RunIntro(), 0);
    EXPECT_EQ(TuneNames(rig), (std::vector<std::string>{"qom5.zuv"}));
    EXPECT_EQ(rig.host.Count("key_read"), 1U);
    EXPECT_EQ(rig.host.console, kClosing);
}

// Between the scenes the PC read scene two's tune, picture and path from its disk: the second tune
// starts after a breath of silence, not the instant the first has faded.
TEST_F(IntroTest, SceneTwoStartsAfterItsFilesHaveBeenRead) {
    Rig rig(folder.Path());
    rig.host.PressAt(100, kEnter);
    rig.host.PressAt(400, kEnter);
    EXPECT_EQ(rig.RunIntro(), 0);
    const std::uint64_t faded = RetraceOf(rig, "driver", "\"entry\":5", 0);  // scene one unloaded
    const std::uint64_t started = SceneStart(rig, 2);
    const auto bytes = [this](const char* name) {
        return std::filesystem::file_size(folder.Path() / name);
    };
    // Scene two opens its tune once, its picture twice (palette, image) and its path once.
    const std::uint64_t diskUs =
        4 * platform::kDiskAccessUs +
        (bytes("qom6.zuv") + 768 + 64000 + bytes("qom1.zuv")) * platform::kDiskUsPerByte;
    EXPECT_GE(started - faded, diskUs * 70086 / 1'000'000'000 - 1);
    EXPECT_LE(started - faded, diskUs * 70086 / 1'000'000'000 + 2);
    EXPECT_GT(diskUs, 250'000U);  // a breath, not a blink
}

TEST_F(IntroTest, AKeyWithoutACharacterStartsSceneTwoWhichEndsAfterItsFirstFrame) {
    Rig rig(folder.Path());
    rig.host.PressAt(60, kF1);
    EXPECT_EQ(rig.RunIntro(), 0);
    EXPECT_EQ(TuneNames(rig), (std::vector<std::string>{"qom5.zuv", "qom6.zuv"}));
    const auto reads = rig.host.EventsOf("key_read");
    ASSERT_EQ(reads.size(), 2U);
    EXPECT_EQ(reads[0].fields, "\"character\":0");
    EXPECT_EQ(reads[1].fields, "\"character\":59");
    // One frame and 64 fade frames, a retrace each.
    EXPECT_EQ(reads[1].retrace - SceneStart(rig, 2), 65U);
}

TEST_F(IntroTest, TwoKeysTypedAheadEndBothScenes) {
    Rig rig(folder.Path());
    rig.host.PressAt(80, {'x', 0x2D});
    rig.host.PressAt(80, {'y', 0x15});
    EXPECT_EQ(rig.RunIntro(), 0);
    const auto reads = rig.host.EventsOf("key_read");
    ASSERT_EQ(reads.size(), 2U);
    EXPECT_EQ(reads[1].retrace - SceneStart(rig, 2), 65U);
}

TEST_F(IntroTest, AKeyDuringTheOpeningFadeEndsSceneOneAfterOneFrame) {
    Rig rig(folder.Path());
    rig.host.PressAt(10, kEsc);
    EXPECT_EQ(rig.RunIntro(), 0);
    EXPECT_EQ(rig.host.EventsOf("key_read")[0].retrace - SceneStart(rig, 1), 65U);
}

TEST_F(IntroTest, StopsBeforeAnythingChanges) {
    struct Case {
        const char* what;
        std::function<void(DataFolder&)> prepare;
        std::uint32_t heap;
        int status;
    };
    const std::vector<Case> cases = {
        {"missing driver", [](DataFolder& f) { f.Remove("qom3.zuv"); }, 256000, 2},
        {"driver of 10 bytes",
         [](DataFolder& f) { f.Write("qom3.zuv", std::vector<std::uint8_t>(10, 0)); }, 256000, 100},
        {"heap of 1000 bytes", [](DataFolder&) {}, 1000, 203},
        {"no heap for the driver block", [](DataFolder&) {}, 64000 + 39999, 203},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare(folder);
        Rig rig(folder.Path(), c.heap);
        rig.machine->ShowDosPrompt("zuv-intro");
        const auto screenBefore = rig.machine->vga.TextCells();
        EXPECT_EQ(rig.RunIntro(), c.status);
        EXPECT_TRUE(
            std::regex_match(rig.host.console, std::regex("Runtime error " +
                                                          std::string(c.status == 2     ? "002"
                                                                      : c.status == 100 ? "100"
                                                                                        : "203") +
                                                          " at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n")))
            << rig.host.console;
        // The DOS screen is intact and not faded: no mode set, no DAC write, no wait.
        EXPECT_EQ(rig.machine->vga.Dac(), platform::VgaAdapter::DefaultTextDac());
        EXPECT_EQ(rig.host.Count("mode"), 0U);
        EXPECT_EQ(rig.host.Count("wait"), 0U);
        EXPECT_EQ(std::string(1, static_cast<char>(rig.machine->vga.TextCells()[0].character)),
                  "C");
        EXPECT_EQ(rig.machine->vga.TextCells()[80 * 2].character, screenBefore[80 * 2].character);
        folder.Write("qom3.zuv", mkdata::MakeDriverFile());
    }
}

TEST_F(IntroTest, CtrlBreakDuringSceneOneEndsWith255AfterTheFade) {
    Rig rig(folder.Path());
    rig.host.CtrlBreakAt(100);
    EXPECT_EQ(rig.RunIntro(), 255);
    EXPECT_EQ(rig.host.console, "^C\r\n");
    EXPECT_EQ(rig.machine->vga.Mode(), 0x13);
    EXPECT_EQ(rig.host.Count("key_read"), 0U);
    // The scene faded out before the key read acted on the break: every colour is black.
    for (const std::uint8_t c : rig.machine->vga.Dac()) ASSERT_EQ(c, 0);
}

TEST_F(IntroTest, TheRandomSourceIsSeededFromTheTimeOfDay) {
    DataFolder f;
    platform::MachineOptions options;
    options.dataFolder = f.Path().string();
    options.timeOfDayUs = 12'345'678'900ULL;
    testing_support::TestHost host;
    platform::Machine machine(host, options);
    platform::Randomize();
    EXPECT_EQ(machine.random.seed, 1234567U);
}

}  // namespace
