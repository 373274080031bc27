// The music driver interface: loading and descrambling, the guards, the status block words.
#include "music/driver.h"

#include <gtest/gtest.h>

#include <cstring>

#include "driver_file.h"
#include "music/driver_format.h"
#include "support/test_host.h"

namespace {

using testing_support::DataFolder;
using testing_support::Rig;

// Seven 16-bit words become 14 bytes, low byte first. This is the header every driver file built
// here starts with, so a body always begins at file offset 14.
std::vector<std::uint8_t> Table(const std::array<std::uint16_t, 7>& offsets) {
    std::vector<std::uint8_t> bytes;
    for (const std::uint16_t o : offsets) {
        bytes.push_back(static_cast<std::uint8_t>(o & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(o >> 8));
    }
    return bytes;
}

// The first argument is taken by value and grown, so a caller's own vector stays as it was.
std::vector<std::uint8_t> Concat(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class DriverTest : public ::testing::Test {
  protected:
    // The folder has to be declared before the rig, because members are built in order of
    // declaration and the rig takes its path.
    DataFolder folder;
    Rig rig{folder.Path()};

    // Gives back what Run reports: -1 when the load came back normally, or a positive status when
    // it ended the program with a runtime error.
    int Load(const std::vector<std::uint8_t>& file) {
        folder.Write("qom3.zuv", file);
        return rig.Run([] { music::LoadMusicDriver("qom3.zuv"); });
    }
    const std::uint8_t* Block() const { return music::Driver().MusicDriver; }
    // Joins two bytes, low byte first, so odd offsets work as well as even ones. There is no range
    // check: the offset and the byte after it must lie inside the block.
    std::uint16_t Word(std::size_t byteOffset) const {
        return static_cast<std::uint16_t>(Block()[byteOffset] | (Block()[byteOffset + 1] << 8));
    }
    std::size_t DriverCalls() const { return rig.host.Count("driver"); }
};

TEST_F(DriverTest, OurDriverFileLoadsDescrambledWithItsGatesAndVolume) {
    ASSERT_EQ(Load(mkdata::MakeDriverFile()), -1);
    EXPECT_TRUE(music::Driver().DriverLoaded);
    const std::vector<std::uint8_t> body = mkdata::MakeDriverBody();
    EXPECT_EQ(std::memcmp(Block(), body.data(), body.size()), 0);
    // Entry 6 is the offset of the status block, where the volume and the channel levels are kept
    // as words.
    EXPECT_EQ(music::Driver().DriverEntryTable[6], mkdata::kStatusBlockOffset);
    // The volume is the word at byte 10 of the status block, so a freshly loaded driver starts at
    // volume 64.
    EXPECT_EQ(Word(mkdata::kStatusBlockOffset + 10), 64);
}

TEST_F(DriverTest, DescramblingCountsTheWordsActuallyRead) {
    struct Case {
        const char* what;
        std::size_t bodyBytes;
    };
    // Each case gets its own folder and rig, since a driver that is already loaded would make the
    // next load do nothing.
    for (const Case c : {Case{"odd length", 101}, Case{"one byte", 1}, Case{"empty", 0},
                         Case{"whole block", 40000}, Case{"longer than the block", 40007}}) {
        SCOPED_TRACE(c.what);
        DataFolder f;
        Rig r(f.Path());
        std::vector<std::uint8_t> plain(c.bodyBytes);
        for (std::size_t i = 0; i < plain.size(); ++i)
            plain[i] = static_cast<std::uint8_t>(i * 31 + 7);
        // The block holds 40000 bytes, so of the 40007-byte body the last seven are never read.
        const std::size_t kept = std::min<std::size_t>(c.bodyBytes, 40000);
        // Scramble what the loader will read (the first 40000 bytes), leave the rest as it is.
        std::vector<std::uint8_t> head(plain.begin(), plain.begin() + static_cast<long>(kept));
        // Only the part that will be read is scrambled, because the counter starts at the number
        // of words read. The 40007-byte body must start at 20000; scrambling all of it would start
        // at 20003 and every word would come out wrong.
        std::vector<std::uint8_t> stored = mkdata::ScrambleBody(head);
        if (kept % 2 == 1) stored.back() = 0xA5;  // the odd last byte is never descrambled
        stored.insert(stored.end(), plain.begin() + static_cast<long>(kept), plain.end());
        f.Write("qom3.zuv", Concat(Table({0, 0, 0, 0, 0, 0, 0}), stored));
        ASSERT_EQ(r.Run([] { music::LoadMusicDriver("qom3.zuv"); }), -1);
        const std::uint8_t* block = music::Driver().MusicDriver;
        // Goes by whole words, so it stops before an odd last byte. With 101 bytes it checks 0 to
        // 99. Writing i + 1 < kept, not i < kept - 1, keeps the empty case from wrapping round.
        for (std::size_t i = 0; i + 1 < kept; i += 2) {
            ASSERT_EQ(block[i], plain[i]) << i;
            ASSERT_EQ(block[i + 1], plain[i + 1]) << i;
        }
        if (kept % 2 == 1) {
            EXPECT_EQ(block[kept - 1], 0xA5);
        }
        // The rest of the block keeps what it held (our heap hands out zeroed blocks).
        for (std::size_t i = kept; i < 40000; ++i) ASSERT_EQ(block[i], 0) << i;
    }
}

TEST_F(DriverTest, TheFirstWordUsesTheNumberOfWordsAsItsCounter) {
    // Three words of zeros scrambled with counters 3, 2, 1 by hand.
    std::vector<std::uint8_t> stored;
    // The counter falls by one per word and ends at 1 on the last, so a wrong starting value would
    // spoil all three words.
    for (const std::uint16_t counter : {3, 2, 1}) {
        const std::uint16_t s = music::ScrambleWord(0x1234, counter);
        stored.push_back(static_cast<std::uint8_t>(s & 0xFF));
        stored.push_back(static_cast<std::uint8_t>(s >> 8));
    }
    ASSERT_EQ(Load(Concat(Table({}), stored)), -1);
    for (std::size_t i = 0; i < 6; i += 2) EXPECT_EQ(Word(i), 0x1234) << i;
    // And the descrambler undoes exactly the scrambler for every counter.
    for (std::uint32_t counter = 1; counter <= 20000; counter += 997) {
        // Steps of 997 try 21 counters from 1 to 19941, within the 20000 words that a full block
        // can need.
        const auto c = static_cast<std::uint16_t>(counter);
        EXPECT_EQ(music::DescrambleWord(music::ScrambleWord(0xBEEF, c), c), 0xBEEF);
    }
}

TEST_F(DriverTest, LoadFailures) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> file;
        bool present;
        int status;
    };
    // The 14-byte table is the least a file must hold: 13 bytes fail with 100 like an empty file,
    // while 14 bytes with no body at all load normally.
    const std::vector<Case> cases = {
        {"missing", {}, false, 2},
        {"empty", {}, true, 100},
        {"ten bytes", std::vector<std::uint8_t>(10, 1), true, 100},
        {"thirteen bytes", std::vector<std::uint8_t>(13, 1), true, 100},
        {"table only", std::vector<std::uint8_t>(14, 1), true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DataFolder f;
        Rig r(f.Path());
        if (c.present) f.Write("qom3.zuv", c.file);
        EXPECT_EQ(r.Run([] { music::LoadMusicDriver("qom3.zuv"); }), c.status);
        EXPECT_EQ(music::Driver().DriverLoaded, c.status == -1);
        if (c.status > 0) {
            // Twenty characters are exactly the text up to "at": 14 for the words and the space, 3
            // for the code, 3 for " at". The address after it is not compared.
            EXPECT_EQ(r.host.console.substr(0, 20),
                      "Runtime error " + std::string(c.status == 2 ? "002" : "100") + " at");
        }
        // The block was taken before the file was opened.
        EXPECT_EQ(r.machine->heap.Blocks(), 1U);
        // The file is closed again on every path, also when reading the table failed.
        EXPECT_EQ(r.machine->files.OpenCount(), 0);
    }
}

TEST_F(DriverTest, NoHeapForTheBlockIs203) {
    DataFolder f;
    // A heap one byte smaller than the block. The file is there and good, so only the allocation
    // can fail, and it must do so before anything is opened.
    Rig r(f.Path(), 39999);
    f.Write("qom3.zuv", mkdata::MakeDriverFile());
    EXPECT_EQ(r.Run([] { music::LoadMusicDriver("qom3.zuv"); }), 203);
    EXPECT_EQ(r.machine->files.opened, 0U);
}

TEST_F(DriverTest, ASecondLoadOpensNothingAndTakesNothing) {
    ASSERT_EQ(Load(mkdata::MakeDriverFile()), -1);
    const auto opened = rig.machine->files.opened;
    const auto used = rig.machine->heap.Used();
    ASSERT_EQ(rig.Run([] { music::LoadMusicDriver("qom3.zuv"); }), -1);
    EXPECT_EQ(rig.machine->files.opened, opened);
    EXPECT_EQ(rig.machine->heap.Used(), used);
}

TEST_F(DriverTest, NothingIsCalledOrTouchedWhileNotLoaded) {
    // The first round runs before any load, the second after a load and a free. The call count is
    // never reset, so the second round also shows that loading and freeing call no driver entry.
    for (int round = 0; round < 2; ++round) {
        music::InitMusicDriver();
        music::StartMusicDriver();
        // A stale error is planted to show that LoadTune clears it even when there is no driver to
        // call.
        music::Driver().TuneError = 7;
        music::LoadTune("qom5.zuv");
        EXPECT_EQ(music::Driver().TuneError, 0);
        music::StartTune();
        music::StopTune();
        music::UnloadTune();
        music::SetMusicVolume(10);
        for (std::uint16_t ch = 0; ch < 6; ++ch) EXPECT_EQ(music::ChannelLevel(ch), 0);
        EXPECT_EQ(DriverCalls(), 0U);
        // And the same after the driver has been freed.
        if (round == 0) {
            ASSERT_EQ(Load(mkdata::MakeDriverFile()), -1);
            music::FreeMusicDriver();
            EXPECT_FALSE(music::Driver().DriverLoaded);
            EXPECT_EQ(rig.machine->heap.Blocks(), 0U);
        }
    }
}

TEST_F(DriverTest, ChannelLevelsAndVolumeAreStatusWordsAtEvenAndOddOffsets) {
    // The two offsets differ by one, so one of them is odd and the words must be put together from
    // bytes at any address.
    for (const std::uint16_t entry6 : {std::uint16_t{mkdata::kStatusBlockOffset},
                                       std::uint16_t{mkdata::kStatusBlockOffset + 1}}) {
        SCOPED_TRACE(entry6);
        DataFolder f;
        Rig r(f.Path());
        f.Write("qom3.zuv", Concat(Table({0, 0, 0, 0, 0, 0, entry6}),
                                   mkdata::ScrambleBody(mkdata::MakeDriverBody())));
        ASSERT_EQ(r.Run([] { music::LoadMusicDriver("qom3.zuv"); }), -1);
        std::uint8_t* status = music::Driver().MusicDriver + entry6;
        // Words 6 to 9 are the levels of channels 1 to 4, so channel ch is at byte 10 + 2 * ch.
        // Each gets its own low byte and a high byte of 1: channel 1 reads 256 + 18.
        for (int w = 6; w <= 9; ++w) {
            status[w * 2] = static_cast<std::uint8_t>(w * 3);
            status[w * 2 + 1] = 1;
        }
        // Channels 0, 5 and 65535 are outside 1 to 4 and must read 0. The last would wrap round to
        // word 4 if 5 were added in 16 bits.
        const std::array<std::uint16_t, 7> channels = {0, 1, 2, 3, 4, 5, 65535};
        const std::array<std::uint16_t, 7> expected = {0,        256 + 18, 256 + 21, 256 + 24,
                                                       256 + 27, 0,        0};
        for (std::size_t i = 0; i < channels.size(); ++i) {
            EXPECT_EQ(music::ChannelLevel(channels[i]), expected[i]) << channels[i];
        }
        // The volume's two bytes change, and only they.
        status[9] = 0x77;
        music::SetMusicVolume(0x1234);
        EXPECT_EQ(status[9], 0x77);
        EXPECT_EQ(status[10], 0x34);
        EXPECT_EQ(status[11], 0x12);
        EXPECT_EQ(status[12], 18);
        // Volume and levels go straight through the block's memory, without a call into the
        // driver.
        EXPECT_EQ(r.host.Count("driver"), 0U);
    }
}

TEST_F(DriverTest, StatusWordsOutsideTheBlockAreNeverTouched) {
    // Entry 6 near or past the end of the 40000-byte block: the words that would lie outside read
    // as 0 and are not written.
    struct Case {
        std::uint16_t entry6;
        bool volumeInside;
        int insideLevels;
    };
    // A word counts as inside only if both its bytes are. With entry 6 at 39985, channel 1 is at
    // 39997 and 39998 and is read, but channel 2 would need 39999 and 40000 and reads 0. The
    // volume fits up to 39988, where it takes the last two bytes.
    for (const Case c : {Case{39986, true, 1}, Case{39988, true, 0}, Case{39980, true, 4},
                         Case{39985, true, 1}, Case{39987, true, 0}, Case{39989, false, 0},
                         Case{39990, false, 0}, Case{65535, false, 0}}) {
        SCOPED_TRACE(c.entry6);
        DataFolder f;
        Rig r(f.Path());
        std::vector<std::uint8_t> body(40000, 0);
        // The tail is filled with nines so that a level inside the block reads as non-zero and a
        // stray write shows.
        for (std::size_t i = 39900; i < 40000; ++i) body[i] = 9;  // plain after descrambling
        f.Write("qom3.zuv",
                Concat(Table({0, 0, 0, 0, 0, 0, c.entry6}), mkdata::ScrambleBody(body)));
        ASSERT_EQ(r.Run([] { music::LoadMusicDriver("qom3.zuv"); }), -1);
        music::SetMusicVolume(0x4242);
        int inside = 0;
        for (std::uint16_t ch = 1; ch <= 4; ++ch) inside += music::ChannelLevel(ch) != 0 ? 1 : 0;
        EXPECT_EQ(inside, c.insideLevels);
        const std::uint8_t* block = music::Driver().MusicDriver;
        const std::size_t volumeAt = std::size_t{c.entry6} + 10;
        if (c.volumeInside) {
            EXPECT_EQ(block[volumeAt], 0x42);
        }
        // Nothing beyond the block was written: the block's tail holds what was loaded or the
        // volume.
        for (std::size_t i = 39900; i < 40000; ++i) {
            // Only a volume that fits may change its two bytes. At 39989 its low byte would fall
            // on 39999, and that byte must still be 9.
            if (c.volumeInside && (i == volumeAt || i == volumeAt + 1)) continue;
            ASSERT_EQ(block[i], 9) << i;
        }
    }
}

TEST_F(DriverTest, TuneErrorBlocksStartStopAndUnloadUntilTheNextLoad) {
    ASSERT_EQ(Load(mkdata::MakeDriverFile()), -1);
    music::InitMusicDriver();
    music::StartMusicDriver();
    music::LoadTune("nothere.zuv");
    EXPECT_EQ(music::Driver().TuneError, 2);
    // Counted after the failed load, which did reach the driver, so that only the three blocked
    // calls are measured.
    const std::size_t calls = DriverCalls();
    music::StartTune();
    music::StopTune();
    music::UnloadTune();
    EXPECT_EQ(DriverCalls(), calls);
    folder.Write("tune.zuv",
                 testing_support::ReadBytes(std::filesystem::path(ZUV_DATA_DIR) / "qom5.zuv"));
    // The name differs in case from the file on disk and must still find it. A good load also
    // clears the error and so lets the next calls through.
    music::LoadTune("TUNE.ZUV");
    EXPECT_EQ(music::Driver().TuneError, 0);
    music::StartTune();
    music::StopTune();
    music::UnloadTune();
    // Four calls: load, start, stop and unload. The load is therefore the fourth event from the
    // end, and it carries the name as it was passed.
    EXPECT_EQ(DriverCalls(), calls + 4);
    const auto calls2 = rig.host.EventsOf("driver");
    EXPECT_NE(calls2[calls2.size() - 4].fields.find("\"name\":\"TUNE.ZUV\""), std::string::npos);
}

TEST_F(DriverTest, FailureWithCodeZeroBlocksNothing) {
    // A gate that is not ours reports nothing; here we hand entry 2 to a handler that sets carry
    // with AX = 0. Static: the machine still tells it of its blocks as it ends, after this body.
    static struct CarryZero : platform::GateHandler {
        void RunGate(const platform::Gate&, platform::Registers& regs, std::uint8_t*,
                     std::size_t) override {
            // Carry reports a failure and AX its code. The code is what ends up in TuneError, so a
            // failure with code 0 looks like success and StartTune still makes its call.
            regs.carry = true;
            regs.ax = 0;
        }
    } handler;
    ASSERT_EQ(Load(mkdata::MakeDriverFile()), -1);
    rig.machine->gates = &handler;
    music::LoadTune("x");
    EXPECT_EQ(music::Driver().TuneError, 0);
    const std::size_t calls = DriverCalls();
    music::StartTune();
    EXPECT_EQ(DriverCalls(), calls + 1);
}

TEST_F(DriverTest, TheNameBufferHoldsAtMost254CharactersAndAZero) {
    ASSERT_EQ(Load(mkdata::MakeDriverFile()), -1);
    music::LoadTune(std::string(300, 'q'));
    const auto& buffer = music::Driver().DriverNameBuffer;
    // Of the 300 characters, 254 are kept at 0 to 253, and the closing zero goes to 254.
    EXPECT_EQ(buffer[253], 'q');
    EXPECT_EQ(buffer[254], 0);
    music::LoadTune("ab");
    EXPECT_EQ(buffer[0], 'a');
    // The shorter name gets its own zero, which cuts off whatever the long one left behind it.
    EXPECT_EQ(buffer[2], 0);
}

TEST_F(DriverTest, FarCallsToAnythingButAGateDoNothing) {
    // Entry offsets pointing at plain bytes, past the block, or at odd addresses: every entry is
    // called, nothing runs, nothing crashes.
    for (const std::uint16_t offset : {0, 1, 39995, 39999, 40000, 65535}) {
        SCOPED_TRACE(offset);
        DataFolder f;
        Rig r(f.Path());
        f.Write("qom3.zuv", Concat(Table({offset, offset, offset, offset, offset, offset, offset}),
                                   std::vector<std::uint8_t>(64, 0x5A)));
        // The whole sequence runs inside one Run, so -1 shows that none of the calls ended the
        // program.
        ASSERT_EQ(r.Run([] {
            music::LoadMusicDriver("qom3.zuv");
            music::InitMusicDriver();
            music::StartMusicDriver();
            music::LoadTune("qom5.zuv");
            music::StartTune();
            music::StopTune();
            music::UnloadTune();
        }),
                  -1);
        for (const auto& e : r.host.EventsOf("driver")) {
            EXPECT_NE(e.fields.find("\"gate\":false"), std::string::npos) << e.fields;
        }
        EXPECT_EQ(r.host.audioOpened, 0);
    }
}

}  // namespace
