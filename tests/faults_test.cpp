// Ctrl-Break in every phase of the run: the documented status, the sound output closed again.
#include <gtest/gtest.h>

#include "support/test_host.h"

namespace {

using testing_support::DataFolder;
using testing_support::Rig;

constexpr platform::Key kEnter{13, 0x1C};

TEST(Faults, CtrlBreakInEveryPhase) {
    struct Case {
        const char* phase;
        std::vector<std::uint64_t> keys;  // Enter at these retraces
        std::uint64_t breakAt;
        int status;
        const char* console;
        std::uint8_t mode;
    };
    const std::vector<Case> cases = {
        // The break key ends scene one like any key; the key read after its fade acts on the break.
        {"opening fade", {}, 10, 255, "^C\r\n", 0x13},
        {"scene one", {}, 1000, 255, "^C\r\n", 0x13},
        {"scene one's fade-out", {500}, 530, 255, "^C\r\n", 0x13},
        {"scene two", {500}, 1000, 255, "^C\r\n", 0x13},
        // Nothing reads a key or writes to the console after the ramp has begun: the run ends as
        // usual.
        {"closing ramp",
         {100, 300},
         400,
         0,
         "The first piece of coding from ZUV has now reached its end.\r\n"
         "Hope you all enjoyed it even though its not something extraordinary\r\nBye For Now\r\n",
         0x02},
    };
    DataFolder folder;
    folder.CopyBuiltData();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phase);
        Rig rig(folder.Path());
        for (const std::uint64_t at : c.keys) rig.host.PressAt(at, kEnter);
        rig.host.CtrlBreakAt(c.breakAt);
        EXPECT_EQ(rig.RunIntro(), c.status);
        EXPECT_EQ(rig.host.console, c.console);
        EXPECT_EQ(rig.machine->vga.Mode(), c.mode);
        // The output was opened once; the host's shutdown closes it, whatever the phase.
        EXPECT_EQ(rig.host.audioOpened, 1);
        rig.player->Shutdown();
        EXPECT_EQ(rig.host.audioClosed, 1);
        EXPECT_EQ(rig.machine->files.OpenCount(), 0);
    }
}

}  // namespace
