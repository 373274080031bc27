// The music driver's player: entry guards, tune loading, sound, levels, latency and threads.
#include "music_driver/music_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "driver_file.h"
#include "music/driver.h"
#include "music/driver_format.h"
#include "platform/clock.h"
#include "platform/cpu.h"
#include "platform/heap.h"
#include "support/driver_files.h"
#include "support/test_host.h"

namespace {

using testing_support::DamagedDriverFile;
using testing_support::DataFolder;
using testing_support::DriverDamage;
using testing_support::DriverEntry;
using testing_support::DriverTable;
using testing_support::Rig;
using Levels = std::array<std::uint16_t, 4>;

constexpr std::uint16_t kStatus = 0x80;  // where our driver file keeps its status block
constexpr std::size_t kBlockBytes = 256;

// A 4-channel "M.K." module of one pattern: each channel whose volume is not 0 strikes a looping
// square wave at row 0 at that volume (effect Cxx) and holds it; the song then starts again.
std::vector<std::uint8_t> SquareModule(const std::array<int, 4>& volumes) {
    constexpr int kWords = 64;
    constexpr int kPeriod = 428;  // C-2
    std::vector<std::uint8_t> mod(1084 + 1024, 0);
    std::memcpy(mod.data(), "square", 6);
    std::uint8_t* sample = &mod[20];
    sample[23] = kWords;  // length in words, big-endian
    sample[25] = 64;      // volume
    sample[29] = kWords;  // loop: the whole sample
    mod[950] = 1;         // one position
    mod[951] = 127;
    std::memcpy(&mod[1080], "M.K.", 4);
    for (std::size_t ch = 0; ch < 4; ++ch) {
        if (volumes[ch] == 0) continue;
        std::uint8_t* cell = &mod[1084 + ch * 4];
        cell[0] = kPeriod >> 8;
        cell[1] = kPeriod & 0xFF;
        cell[2] = 0x1C;  // sample 1, effect C
        cell[3] = static_cast<std::uint8_t>(volumes[ch]);
    }
    for (int i = 0; i < kWords * 2; ++i) mod.push_back(i < kWords ? 0x7F : 0x81);
    return mod;
}

// A player with its own driver block, driven through its gates as the driver interface drives it.
class Driven {
  public:
    explicit Driven(platform::Host& host,
                    int stereoSeparation = music_driver::kDefaultStereoSeparationPercent)
        : player(host, stereoSeparation) {}

    platform::Registers Call(std::uint8_t operation, std::uint16_t operand = 0,
                             std::size_t blockSize = kBlockBytes) {
        platform::Registers regs;
        player.RunGate(platform::Gate{operation, operand}, regs, block.data(), blockSize);
        return regs;
    }
    platform::Registers Load(const std::string& name) {
        std::vector<std::uint8_t> buffer(name.begin(), name.end());
        buffer.push_back(0);
        platform::Registers regs;
        regs.pointer = buffer.data();
        regs.pointerLimit = buffer.size();
        player.RunGate(platform::Gate{music::kOpLoadTune, 0}, regs, block.data(), block.size());
        return regs;
    }
    // Entries 0 and 1 as the intro makes them, with the volume word at 64 as in our driver file.
    void Ready() {
        Call(music::kOpPrepare, kStatus);
        Call(music::kOpStartOutput);
        SetWord(music::kVolumeWord, 64);
    }
    void Play(const std::string& name) {
        ASSERT_FALSE(Load(name).carry) << name;
        Call(music::kOpStartTune);
    }

    std::uint16_t* WordAt(std::size_t word) {
        return reinterpret_cast<std::uint16_t*>(block.data() + kStatus) + word;
    }
    std::uint16_t Word(std::size_t word) {
        return std::atomic_ref<std::uint16_t>(*WordAt(word)).load();
    }
    void SetWord(std::size_t word, std::uint16_t value) {
        std::atomic_ref<std::uint16_t>(*WordAt(word)).store(value);
    }
    Levels LevelWords() {
        Levels levels{};
        for (std::size_t k = 0; k < 4; ++k) levels[k] = Word(music::kFirstLevelWord + k);
        return levels;
    }

    std::vector<std::int16_t> Render(std::size_t frames) {
        std::vector<std::int16_t> out(frames * 2, 0x5555);
        player.Render(out.data(), frames);
        return out;
    }

    alignas(16) std::array<std::uint8_t, kBlockBytes> block{};
    music_driver::MusicDriver player;  // after the block: it goes first
};

bool AllZero(const std::vector<std::int16_t>& samples) {
    return std::all_of(samples.begin(), samples.end(), [](std::int16_t s) { return s == 0; });
}

double MeanMagnitude(const std::vector<std::int16_t>& samples) {
    double sum = 0;
    for (const std::int16_t s : samples) sum += std::abs(static_cast<double>(s));
    return sum / static_cast<double>(samples.size());
}

class PlayerTest : public ::testing::Test {
  protected:
    void SetUp() override { folder.Write("square.mod", SquareModule({64, 0, 32, 0})); }

    DataFolder folder;
    Rig rig{folder.Path()};  // the machine whose file service the players read through
};

TEST_F(PlayerTest, PreparesOnlyForAStatusBlockInsideTheBlockOnAWordBoundary) {
    struct Case {
        std::uint16_t offset;
        std::size_t blockSize;
        bool prepared;
    };
    const Case cases[] = {
        {kStatus, kBlockBytes, true},
        {236, 256, true},  // the ten words end at the block's last byte
        {238, 256, false},
        {0x81, kBlockBytes, false},
        {0xFFFF, kBlockBytes, false},
        {0, 19, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        rig.host.audioOpened = 0;
        Driven d(rig.host);
        d.Call(music::kOpPrepare, c.offset, c.blockSize);
        EXPECT_EQ(d.player.Prepared(), c.prepared);
        d.Call(music::kOpStartOutput);
        EXPECT_EQ(rig.host.audioOpened, c.prepared ? 1 : 0);
        if (c.prepared) continue;
        // Silent for good: the tune loads, but nothing plays and nothing is written anywhere.
        d.block.fill(0x5A);
        EXPECT_FALSE(d.Load("square.mod").carry);
        d.Call(music::kOpStartTune, 0, c.blockSize);
        EXPECT_TRUE(AllZero(d.Render(1000)));
        EXPECT_TRUE(std::all_of(d.block.begin(), d.block.end(), [](auto b) { return b == 0x5A; }));
    }
}

TEST_F(PlayerTest, ReportsTunesItCannotLoad) {
    folder.Write("words.zuv", std::vector<std::uint8_t>(5000, 'w'));
    folder.Write("empty.zuv", {});
    folder.Write("cap.zuv", std::vector<std::uint8_t>(music_driver::kMaxTuneBytes, 0));
    folder.Write("huge.zuv", std::vector<std::uint8_t>(music_driver::kMaxTuneBytes + 1, 0));
    std::filesystem::create_directory(folder.Path() / "folder.zuv");
    struct Case {
        const char* name;
        std::uint16_t ax;
    };
    const Case cases[] = {
        {"qom9.zuv", music_driver::kTuneNotFound},
        {"../square.mod", music_driver::kTuneNotFound},
        {"", music_driver::kTuneNotFound},
        {"folder.zuv", music_driver::kTuneUnreadable},
        {"words.zuv", music_driver::kTuneNotPlayable},
        {"empty.zuv", music_driver::kTuneNotPlayable},
        {"cap.zuv", music_driver::kTuneNotPlayable},  // read, then refused by libopenmpt
        {"huge.zuv", music_driver::kTuneTooLarge},
    };
    Driven d(rig.host);
    d.Ready();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const platform::Registers regs = d.Load(c.name);
        EXPECT_TRUE(regs.carry);
        EXPECT_EQ(regs.ax, c.ax);
    }
    EXPECT_EQ(rig.machine->files.OpenCount(), 0);
    const platform::Registers regs = d.Load("SQUARE.MOD");  // the file service's case rule
    EXPECT_FALSE(regs.carry);
}

TEST_F(PlayerTest, PlaysTheTuneWithItsChannelLevels) {
    Driven d(rig.host);
    d.Ready();
    d.Play("square.mod");
    const std::vector<std::int16_t> struck = d.Render(music_driver::kChunkFrames);
    EXPECT_FALSE(AllZero(struck));
    // A full-volume note at its start tops the scale; the half-volume one on channel 3 reads less;
    // the empty channels 2 and 4 read nothing.
    const Levels first = d.LevelWords();
    EXPECT_GE(first[0], 60);
    EXPECT_GT(first[2], 0);
    EXPECT_LT(first[2], first[0]);
    EXPECT_EQ(first[1], 0);
    EXPECT_EQ(first[3], 0);
    for (int i = 0; i < 200; ++i) {
        d.Render(300);
        for (const std::uint16_t level : d.LevelWords()) EXPECT_LE(level, 64);
    }
    const Levels held = d.LevelWords();
    EXPECT_GT(held[0], 0);
    EXPECT_LT(held[0], first[0]);  // the onset falls back while the note is held

    d.Call(music::kOpStopTune);
    EXPECT_EQ(d.LevelWords(), Levels{});
    EXPECT_TRUE(AllZero(d.Render(1000)));
    EXPECT_EQ(d.LevelWords(), Levels{});
}

TEST_F(PlayerTest, ATuneWithoutNotesIsSilentWithLevelsAtZero) {
    folder.Write("rests.mod", SquareModule({0, 0, 0, 0}));
    Driven d(rig.host);
    d.Ready();
    d.Play("rests.mod");
    EXPECT_TRUE(AllZero(d.Render(5000)));
    EXPECT_EQ(d.LevelWords(), Levels{});
}

TEST_F(PlayerTest, ScalesSoundAndLevelsByTheVolumeWord) {
    Driven full(rig.host);
    full.Ready();
    full.Play("square.mod");
    const std::vector<std::int16_t> reference = full.Render(24000);
    const Levels referenceLevels = full.LevelWords();
    struct Case {
        std::uint16_t volume;
        double ratio;
    };
    for (const Case c : {Case{32, 0.5}, Case{16, 0.25}, Case{0, 0.0}, Case{1000, 1.0}}) {
        SCOPED_TRACE(c.volume);
        Driven d(rig.host);
        d.Ready();
        d.SetWord(music::kVolumeWord, c.volume);
        d.Play("square.mod");
        const std::vector<std::int16_t> sound = d.Render(24000);
        EXPECT_NEAR(MeanMagnitude(sound) / MeanMagnitude(reference), c.ratio, 0.01);
        const Levels levels = d.LevelWords();
        for (std::size_t k = 0; k < 4; ++k) {
            EXPECT_NEAR(levels[k], referenceLevels[k] * c.ratio, 1.0) << k;
        }
    }
}

TEST_F(PlayerTest, StereoSeparationSetsHowMuchOfAChannelReachesTheOtherSide) {
    folder.Write("left.mod", SquareModule({64, 0, 0, 0}));  // channel 1, a left channel
    struct Case {
        int percent;
        double rightOverLeft;  // the right side as a part of the left
    };
    const Case cases[] = {
        {200, 0.0},  // hard left, as the Amiga played it
        {100, 1.0 / 3}, {music_driver::kDefaultStereoSeparationPercent, 1.3 / 2.7},
        {0, 1.0},  // mono
        {500, 0.0},     {-5, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percent);
        Driven d(rig.host, c.percent);
        d.Ready();
        d.Play("left.mod");
        const std::vector<std::int16_t> sound = d.Render(24000);
        double leftRight = 0;
        double leftLeft = 0;
        for (std::size_t i = 0; i < sound.size(); i += 2) {
            leftRight += static_cast<double>(sound[i]) * sound[i + 1];
            leftLeft += static_cast<double>(sound[i]) * sound[i];
        }
        ASSERT_GT(leftLeft, 0);
        EXPECT_NEAR(leftRight / leftLeft, c.rightOverLeft, 0.01);
    }
}

TEST_F(PlayerTest, TheSameCallsAndRenderSizesGiveTheSameSamples) {
    const auto run = [&] {
        Driven d(rig.host);
        d.Ready();
        d.Play("square.mod");
        std::vector<std::int16_t> all;
        std::size_t frames = 1;
        for (int i = 0; i < 60; ++i) {
            if (i == 30) d.SetWord(music::kVolumeWord, 23);
            const std::vector<std::int16_t> part = d.Render(frames);
            all.insert(all.end(), part.begin(), part.end());
            frames = (frames * 7 + 300) % 1500;
        }
        return all;
    };
    EXPECT_EQ(run(), run());
}

TEST_F(PlayerTest, EveryStartPlaysTheTuneFromItsBeginning) {
    Driven d(rig.host);
    d.Ready();
    d.Play("square.mod");
    const std::vector<std::int16_t> first = d.Render(4000);
    d.Render(7777);
    d.Call(music::kOpStopTune);
    d.Call(music::kOpStartTune);
    EXPECT_EQ(d.Render(4000), first);
}

TEST_F(PlayerTest, StoppingAndUnloadingLetGoOfTheBlock) {
    for (const bool stopFirst : {true, false}) {
        SCOPED_TRACE(stopFirst);
        Driven d(rig.host);
        d.Ready();
        d.Play("square.mod");
        d.Render(2000);
        ASSERT_NE(d.LevelWords(), Levels{});
        if (stopFirst) d.Call(music::kOpStopTune);
        d.Call(music::kOpUnloadTune);
        EXPECT_EQ(d.LevelWords(), Levels{});
        d.block.fill(0xA5);  // the block is the heap's again
        EXPECT_TRUE(AllZero(d.Render(2000)));
        d.Call(music::kOpStartTune);  // nothing left to start
        EXPECT_TRUE(AllZero(d.Render(2000)));
        EXPECT_TRUE(std::all_of(d.block.begin(), d.block.end(), [](auto b) { return b == 0xA5; }));
    }
}

TEST_F(PlayerTest, AFailedLoadSilencesTheTuneBefore) {
    Driven d(rig.host);
    d.Ready();
    d.Play("square.mod");
    d.Render(2000);
    EXPECT_TRUE(d.Load("qom9.zuv").carry);
    EXPECT_EQ(d.LevelWords(), Levels{});
    EXPECT_TRUE(AllZero(d.Render(2000)));
}

TEST_F(PlayerTest, LevelsFollowTheOutputLatency) {
    constexpr std::size_t kLatencyChunks = 4;
    Driven direct(rig.host);
    Driven delayed(rig.host);
    delayed.player.SetOutputLatency(kLatencyChunks * music_driver::kChunkFrames);
    std::vector<Levels> heard;
    std::vector<Levels> published;
    for (Driven* d : {&direct, &delayed}) {
        d->Ready();
        d->Play("square.mod");
    }
    for (int i = 0; i < 40; ++i) {
        direct.Render(music_driver::kChunkFrames);
        delayed.Render(music_driver::kChunkFrames);
        heard.push_back(direct.LevelWords());
        published.push_back(delayed.LevelWords());
    }
    for (std::size_t i = 0; i < heard.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(published[i], i < kLatencyChunks ? Levels{} : heard[i - kLatencyChunks]);
    }
}

TEST_F(PlayerTest, ShutdownClosesTheOutputAndLetsGoOfTheBlock) {
    Driven d(rig.host);
    d.Ready();
    d.Call(music::kOpStartOutput);
    EXPECT_EQ(rig.host.audioOpened, 1);
    EXPECT_EQ(rig.host.audio, &d.player);
    d.Play("square.mod");
    d.Render(2000);
    d.player.Shutdown();
    EXPECT_EQ(rig.host.audioClosed, 1);
    d.block.fill(0xA5);
    EXPECT_TRUE(AllZero(d.Render(2000)));
    EXPECT_TRUE(std::all_of(d.block.begin(), d.block.end(), [](auto b) { return b == 0xA5; }));
}

// The host's audio thread renders all the time while the machine's thread loads, starts, stops and
// unloads tunes and reads and writes the status block. Meant for ThreadSanitizer builds.
TEST_F(PlayerTest, RendersOnAnotherThreadWhileTheMachineChangesTunes) {
    folder.Write("words.zuv", std::vector<std::uint8_t>(3000, 'w'));
    Driven d(rig.host);
    d.Ready();
    std::atomic<bool> done{false};
    std::atomic<std::uint64_t> renders{0};
    std::atomic<bool> nonZero{false};
    std::thread audio([&] {
        std::vector<std::int16_t> buffer(2 * 700);
        while (!done.load()) {
            d.player.Render(buffer.data(), 700);
            if (std::any_of(buffer.begin(), buffer.end(), [](std::int16_t s) { return s != 0; }))
                nonZero = true;
            ++renders;
        }
    });
    const auto waitRenders = [&](std::uint64_t count) {
        const std::uint64_t until = renders.load() + count;
        while (renders.load() < until) std::this_thread::yield();
    };
    for (int round = 0; round < 30; ++round) {
        const bool playable = round % 3 != 2;
        EXPECT_EQ(d.Load(playable ? "square.mod" : "words.zuv").carry, !playable);
        d.Call(music::kOpStartTune);
        for (std::uint16_t volume = 64; volume > 0; volume -= 16) {
            d.SetWord(music::kVolumeWord, volume);
            waitRenders(1);
            for (const std::uint16_t level : d.LevelWords()) EXPECT_LE(level, 64);
        }
        if (round % 2 == 0) d.Call(music::kOpStopTune);
        d.Call(music::kOpUnloadTune);
        // Plain writes: a touch of the block from the audio thread now is a race the sanitizer
        // reports, and a level written would show here.
        for (std::size_t w = 0; w < music::kStatusWords; ++w) *d.WordAt(w) = 0xA5A5;
        waitRenders(2);
        for (std::size_t w = 0; w < music::kStatusWords; ++w) {
            EXPECT_EQ(*d.WordAt(w), 0xA5A5);
            *d.WordAt(w) = w == music::kVolumeWord ? 64 : 0;
        }
    }
    done = true;
    audio.join();
    EXPECT_TRUE(nonZero.load());
}

// The whole road: our driver file, the driver interface's calls, time passing on the test host.
TEST(PlayerWithDriverTest, PlaysTheBuiltTunesThroughTheDriverInterface) {
    DataFolder folder;
    folder.CopyBuiltData();
    for (const char* tune : {"qom5.zuv", "qom6.zuv"}) {
        if (!std::filesystem::exists(folder.Path() / tune)) GTEST_SKIP() << tune << " not built";
    }
    for (const std::string tune : {"QOM5.ZUV", "qom6.zuv"}) {
        SCOPED_TRACE(tune);
        Rig rig(folder.Path());
        rig.host.keepSound = true;
        std::array<std::uint16_t, 4> lowest{64, 64, 64, 64};
        std::array<std::uint16_t, 4> highest{};
        const int status = rig.Run([&] {
            music::LoadMusicDriver("qom3.zuv");
            music::InitMusicDriver();
            music::StartMusicDriver();
            music::LoadTune(tune);
            ASSERT_EQ(music::Driver().TuneError, 0);
            music::StartTune();
            for (int frame = 0; frame < 70 * 20; ++frame) {
                platform::WaitRetrace();
                for (std::uint16_t ch = 1; ch <= 4; ++ch) {
                    const std::uint16_t level = music::ChannelLevel(ch);
                    lowest[ch - 1] = std::min(lowest[ch - 1], level);
                    highest[ch - 1] = std::max(highest[ch - 1], level);
                }
            }
            for (std::uint16_t level = 64; level >= 1; --level) {
                platform::WaitRetrace();
                music::SetMusicVolume(level);
            }
            music::StopTune();
            for (std::uint16_t ch = 1; ch <= 4; ++ch) EXPECT_EQ(music::ChannelLevel(ch), 0);
            music::UnloadTune();
            platform::Delay(100);
            music::FreeMusicDriver();
        });
        EXPECT_EQ(status, -1);
        // Every channel's bar moves over the scale; none leaves it.
        for (std::size_t k = 0; k < 4; ++k) {
            SCOPED_TRACE(k);
            EXPECT_GT(highest[k], 40);
            EXPECT_LE(highest[k], 64);
            EXPECT_LT(lowest[k], highest[k] / 2);
        }
        const std::vector<std::int16_t>& sound = rig.host.sound;
        ASSERT_GT(sound.size(), 48000u * 2);
        EXPECT_FALSE(AllZero({sound.begin(), sound.begin() + 48000 * 2}));
        EXPECT_TRUE(AllZero({sound.end() - 4000 * 2, sound.end()}));  // after the stop
    }
}

// Entries 4 and 5 damaged, so that stop and unload do nothing (or something else) and the tune may
// still play when the block goes back to the heap, by FreeMusicDriver or as the machine ends. From
// then on nothing plays and nothing of the block is read or written.
TEST(PlayerWithDriverTest, NothingPlaysOrTouchesTheBlockOnceItIsGivenBackWhateverStopAndUnloadDid) {
    DataFolder folder;
    folder.CopyBuiltData();
    if (!std::filesystem::exists(folder.Path() / "qom5.zuv")) GTEST_SKIP() << "qom5.zuv not built";
    struct Case {
        const char* what;
        DriverDamage damage;
        bool playsOn;  // the tune still plays when the block is given back
    };
    const auto entries = [](std::uint16_t stop, std::uint16_t unload) {
        return [=](DriverTable& table, std::vector<std::uint8_t>&) {
            table[4] = stop;
            table[5] = unload;
        };
    };
    const Case cases[] = {
        {"at 0", entries(0, 0), true},
        {"odd", entries(DriverEntry(4) + 1, DriverEntry(5) + 1), true},
        {"past the block", entries(40000, 65535), true},
        {"at the status block", entries(mkdata::kStatusBlockOffset, mkdata::kStatusBlockOffset),
         true},
        {"at the start gate", entries(DriverEntry(3), DriverEntry(3)), true},
        // A load with no name unloads the tune before it fails.
        {"at the load gate", entries(DriverEntry(2), DriverEntry(2)), false},
        {"swapped", entries(DriverEntry(5), DriverEntry(4)), false},
        {"bits flipped in their gates",
         [](DriverTable&, std::vector<std::uint8_t>& body) {
             body[DriverEntry(4) + 3] ^= 0x10;  // the operation's check byte
             body[DriverEntry(5)] ^= 0x01;      // the signature
         },
         true},
    };
    for (const Case& c : cases) {
        for (const bool machineEnds : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (machineEnds ? ", the machine ends" : ", freed"));
            folder.Write("qom3.zuv", DamagedDriverFile(c.damage));
            Rig rig(folder.Path());
            rig.host.keepSound = true;
            std::size_t soundBeforeTheEnd = 0;
            std::vector<std::uint8_t> blockAfter;
            const int status = rig.Run([&] {
                music::LoadMusicDriver("qom3.zuv");
                music::InitMusicDriver();
                music::StartMusicDriver();
                music::LoadTune("qom5.zuv");
                music::StartTune();
                platform::Delay(500);
                for (std::uint16_t level = 64; level >= 1; --level) {
                    music::SetMusicVolume(level);
                    platform::Delay(14);
                }
                music::StopTune();
                music::UnloadTune();
                const std::size_t unloaded = rig.host.sound.size();
                platform::Delay(50);
                EXPECT_EQ(!AllZero({rig.host.sound.begin() + static_cast<long>(unloaded),
                                    rig.host.sound.end()}),
                          c.playsOn);
                soundBeforeTheEnd = rig.host.sound.size();
                if (machineEnds) return;
                music::FreeMusicDriver();
                // The heap hands the memory out again (often at the same place), and whoever
                // takes it owns every byte.
                std::uint8_t* again = platform::GetMem(music::kDriverBlockBytes, {0, 0});
                std::memset(again, 0xA5, music::kDriverBlockBytes);
                platform::Delay(200);
                blockAfter.assign(again, again + music::kDriverBlockBytes);
            });
            ASSERT_EQ(status, -1);
            if (machineEnds) {
                rig.machine.reset();
                EXPECT_FALSE(rig.player->Prepared());
                std::vector<std::int16_t> after(2 * 4000, 0x5555);
                rig.player->Render(after.data(), 4000);
                EXPECT_TRUE(AllZero(after));
            } else {
                EXPECT_FALSE(rig.player->Prepared());
                EXPECT_TRUE(AllZero({rig.host.sound.begin() + static_cast<long>(soundBeforeTheEnd),
                                     rig.host.sound.end()}));
                EXPECT_TRUE(std::all_of(blockAfter.begin(), blockAfter.end(),
                                        [](std::uint8_t b) { return b == 0xA5; }));
            }
        }
    }
}

// The player renders on the host's audio thread while the intro reads the levels, writes the volume
// and calls an entry that points into the player's level words, with entry 6 at the player's own
// status block or beside it, at even and odd offsets, so that the intro's words lie across the
// player's. Every access on both sides is atomic and none differs in size: meant for
// ThreadSanitizer builds.
TEST(PlayerWithDriverTest, SharesTheStatusBlockWithTheAudioThreadAtAnyEntry6) {
    DataFolder folder;
    folder.CopyBuiltData();
    if (!std::filesystem::exists(folder.Path() / "qom5.zuv")) GTEST_SKIP() << "qom5.zuv not built";
    struct Case {
        int shift;  // entry 6 from the player's status block
        bool audible;
    };
    // At -1 the volume's high byte, 0, lands on the low byte of the player's volume word.
    for (const Case c : {Case{0, true}, Case{2, true}, Case{1, true}, Case{-1, false},
                         Case{7, true}, Case{-9, true}}) {
        SCOPED_TRACE(c.shift);
        folder.Write("qom3.zuv", DamagedDriverFile([&c](DriverTable& table, auto&) {
                         table[4] = mkdata::kStatusBlockOffset + 11;  // stop: across two levels
                         table[6] =
                             static_cast<std::uint16_t>(mkdata::kStatusBlockOffset + c.shift);
                     }));
        Rig rig(folder.Path());
        ASSERT_EQ(rig.Run([] {
            music::LoadMusicDriver("qom3.zuv");
            music::InitMusicDriver();
            music::StartMusicDriver();
        }),
                  -1);
        rig.host.audio = nullptr;  // the audio thread below pulls the sound instead
        std::atomic<bool> done{false};
        std::atomic<bool> sounded{false};
        std::atomic<int> renders{0};
        std::thread audio([&] {
            std::vector<std::int16_t> buffer(2 * 300);
            while (!done.load()) {
                rig.player->Render(buffer.data(), 300);
                if (!AllZero(buffer)) sounded = true;
                ++renders;
            }
        });
        const int status = rig.Run([&] {
            music::LoadTune("qom5.zuv");
            music::StartTune();
            const int until = renders.load() + 100;  // 0.6 s of the tune
            for (int i = 0; renders.load() < until; ++i) {
                for (std::uint16_t ch = 1; ch <= 4; ++ch) music::ChannelLevel(ch);
                music::SetMusicVolume(static_cast<std::uint16_t>(64 - i % 32));
                if (i % 64 == 0) music::StopTune();
            }
            music::UnloadTune();
        });
        done = true;
        audio.join();
        EXPECT_EQ(status, -1);
        EXPECT_EQ(sounded.load(), c.audible);
    }
}

}  // namespace
