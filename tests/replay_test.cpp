// Runs as a script: the keys a watched run presses at its retraces, saved with its seed and sound
// latency and replayed exactly; seeks that land on the frame and sound of a straight run.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "hosts/headless.h"
#include "hosts/run.h"
#include "hosts/screen.h"
#include "hosts/script.h"
#include "hosts/session.h"
#include "hosts/signals.h"
#include "support/test_host.h"

namespace {

using testing_support::DataFolder;
using testing_support::ReadBytes;
using testing_support::ReadText;

std::uint64_t Fnv1a(const std::uint8_t* bytes, std::size_t size,
                    std::uint64_t hash = 0xcbf29ce484222325ULL) {
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 0x100000001b3ULL;
    return hash;
}

hosts::Options Parse(const std::vector<std::string>& args) {
    std::string error;
    const std::optional<hosts::Options> options = hosts::ParseOptions(args, error);
    EXPECT_TRUE(options) << error;
    return options.value_or(hosts::Options{});
}

// A watched run on the headless clock: keys typed after chosen retraces, a speaker of a chosen
// latency, seeks asked at chosen retraces; it keeps the hash of the screen shown at every retrace
// and the sound of every frame played (what a seek replays unseen is neither shown nor played).
class WatchedFrontend : public hosts::Frontend {
  public:
    void Started(hosts::Session& session, platform::Machine& /*machine*/) override {
        session_ = &session;
    }
    bool Pass(std::uint64_t fromUs, std::uint64_t toUs) override {
        const std::span<const std::int16_t> sound = session_->RenderSound(fromUs, toUs);
        Play(platform::AudioFrameAt(fromUs), sound);
        return closeAfter == 0 || session_->Retraces() < closeAfter;
    }
    std::uint64_t UnpacedFrameEnd(std::uint64_t nowUs) override { return nowUs + 10000; }
    bool DeliverInput(std::vector<platform::NamedKey>& keys) override {
        // Typed after the last retrace: pressed at this one (once: a seek back does not type it
        // again).
        const auto [first, last] = typed.equal_range(session_->Retraces());
        for (auto it = first; it != last; ++it) keys.push_back(it->second);
        typed.erase(first, last);
        return true;
    }
    void ShowScreen(const platform::VgaAdapter& vga, std::uint64_t number) override {
        hosts::CaptureScreen(vga, number, image_);
        frames[number] = Fnv1a(image_.rgb.data(), image_.rgb.size(),
                               Fnv1a(image_.pixels.data(), image_.pixels.size()));
        if (next_ < seeks.size() && seeks[next_].first == number) {
            const bool taken = session_->Seek(seeks[next_].second);
            EXPECT_TRUE(taken || !seeksTaken);
            refused += taken ? 0 : 1;
            ++next_;
        }
    }
    bool Replaying(std::uint64_t number) override {
        ++replayed;
        // A seek asked while another replays the run.
        if (replayNext_ < replaySeeks.size() && replaySeeks[replayNext_].first == number) {
            EXPECT_TRUE(session_->Seek(replaySeeks[replayNext_++].second));
        }
        if (interruptAt != 0 && number == interruptAt) std::raise(SIGINT);
        return true;
    }
    void Ended(platform::Machine& machine, hosts::RunEnd end) override {
        endedAt = machine.clock.Retraces();
        ended = end;
        soughtPastEnd = session_->SoughtPastEnd();
    }
    std::uint64_t OpenSound() override { return latency; }
    void Resumed(hosts::Session& /*session*/, platform::Machine& /*machine*/, std::uint64_t retrace,
                 std::span<const std::int16_t> primer) override {
        landed.push_back(retrace);
        // What the speaker plays next is the sound of the latency's frames before the moment.
        const std::uint64_t end = platform::AudioFrameAt(platform::RetraceTimeUs(retrace));
        primers.emplace_back(end - std::min<std::uint64_t>(end, primer.size() / 2),
                             std::vector<std::int16_t>(primer.begin(), primer.end()));
    }

    void Play(std::uint64_t frame, std::span<const std::int16_t> sound) {
        if (sound.empty()) return;
        const std::size_t at = static_cast<std::size_t>(frame) * 2;
        if (played.size() < at + sound.size()) {
            played.resize(at + sound.size());
            heard.resize(played.size());
        }
        std::copy(sound.begin(), sound.end(), played.begin() + static_cast<std::ptrdiff_t>(at));
        std::fill(heard.begin() + static_cast<std::ptrdiff_t>(at),
                  heard.begin() + static_cast<std::ptrdiff_t>(at + sound.size()), true);
    }

    std::multimap<std::uint64_t, platform::NamedKey> typed;
    std::uint64_t latency = 0;
    std::uint64_t closeAfter = 0;                                // 0: never
    std::vector<std::pair<std::uint64_t, std::uint64_t>> seeks;  // at retrace, to retrace
    bool seeksTaken = true;                                      // else they are to be refused
    std::vector<std::pair<std::uint64_t, std::uint64_t>> replaySeeks;  // while replaying
    std::uint64_t interruptAt = 0;  // a SIGINT raised as the replay comes there (0: none)
    int refused = 0;
    std::uint64_t replayed = 0;  // retraces replayed unseen
    std::uint64_t endedAt = 0;
    hosts::RunEnd ended = hosts::RunEnd::kFailed;
    std::optional<std::uint64_t> soughtPastEnd;
    std::map<std::uint64_t, std::uint64_t> frames;
    std::vector<std::int16_t> played;
    std::vector<bool> heard;
    std::vector<std::uint64_t> landed;
    std::vector<std::pair<std::uint64_t, std::vector<std::int16_t>>> primers;

  private:
    hosts::Session* session_ = nullptr;
    hosts::IndexedImage image_;
    std::size_t next_ = 0;
    std::size_t replayNext_ = 0;
};

int RunWatched(const hosts::Options& options, WatchedFrontend& frontend, bool interactive = true,
               std::vector<hosts::PressedKey>* pressed = nullptr) {
    hosts::Session session(options, ZUV_DATA_DIR, interactive);
    session.EchoConsoleTo(nullptr);
    const int status = session.Run(frontend);
    if (pressed != nullptr) *pressed = session.PressedKeys();
    return status;
}

platform::NamedKey Key(const char* name) {
    return platform::KeyByName(name).value();
}

// A seek lands on the frame a straight run shows at that retrace, and what is shown and heard
// from there on is the straight run's, forward and back across the scene change, with and
// without a speaker's latency (the primer then is the straight run's sound before the moment).
TEST(Seek, LandsOnTheStraightRunsFramesAndSound) {
    for (const std::uint64_t latency : {0, 3000}) {
        SCOPED_TRACE(latency);
        const hosts::Options options = Parse({"--seed", "1996", "--keys", "auto"});
        WatchedFrontend straight;
        straight.latency = latency;
        ASSERT_EQ(RunWatched(options, straight, false), 0);

        WatchedFrontend seeking;
        seeking.latency = latency;
        seeking.seeks = {{10, 5000}, {5100, 1200}, {1300, 3500}, {3600, 3601}, {3700, 3650}};
        ASSERT_EQ(RunWatched(options, seeking, false), 0);
        EXPECT_EQ(seeking.landed, (std::vector<std::uint64_t>{5000, 1200, 3500, 3601, 3650}));

        ASSERT_GT(straight.frames.size(), 6000U);
        std::size_t shown = 0;
        for (const auto& [retrace, hash] : seeking.frames) {
            ASSERT_TRUE(straight.frames.count(retrace)) << retrace;
            ASSERT_EQ(hash, straight.frames.at(retrace)) << "retrace " << retrace;
            ++shown;
        }
        // From the last seek on, every retrace to the end.
        EXPECT_EQ(seeking.frames.rbegin()->first, straight.frames.rbegin()->first);
        EXPECT_GT(shown, straight.frames.size() - 3650 + 100 + 100 + 10);

        ASSERT_EQ(seeking.played.size(), straight.played.size());
        std::size_t heard = 0;
        for (std::size_t i = 0; i < seeking.played.size(); ++i) {
            if (!seeking.heard[i]) continue;
            ASSERT_EQ(seeking.played[i], straight.played[i]) << "sample " << i;
            ++heard;
        }
        EXPECT_GT(heard, seeking.played.size() / 3);
        for (const auto& [first, primer] : seeking.primers) {
            ASSERT_EQ(primer.size(), latency * 2);
            EXPECT_TRUE(
                std::equal(primer.begin(), primer.end(),
                           straight.played.begin() + static_cast<std::ptrdiff_t>(first * 2)))
                << "primer from frame " << first;
        }
    }
}

// A seek asked while another replays the run takes its place at once, back or forward: one far into
// a run that never ends (no keys: scene one loops) gives way to the next. The viewer's keys that a
// seek back presses again stay up to the new target. What is shown from the landing on is the
// straight run's.
TEST(Seek, ANewSeekTakesThePlaceOfOneOnItsWay) {
    const struct {
        const char* what;
        std::multimap<std::uint64_t, platform::NamedKey> typed;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> seeks, replaySeeks;
        const char* straightKeys;  // the straight run that shows the same from the landing on
        std::uint64_t landed;
    } cases[] = {
        {"far, then back", {}, {{10, hosts::kLastMoment}}, {{3000, 500}}, "", 500},
        {"far, then ahead of the replay", {}, {{10, hosts::kLastMoment}}, {{3000, 4000}}, "", 4000},
        {"far, then where the replay is", {}, {{10, hosts::kLastMoment}}, {{3000, 3000}}, "", 3000},
        {"a typed key kept", {{299, Key("x")}}, {{800, 600}}, {{200, 400}}, "300:x", 400},
        {"a typed key dropped", {{299, Key("x")}}, {{800, 600}}, {{200, 250}}, "", 250},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WatchedFrontend straight;
        // Closed a while after the landing, and after the seek that began it.
        const std::uint64_t close = std::max(c.landed, c.seeks.back().first) + 300;
        straight.closeAfter = close;
        ASSERT_EQ(RunWatched(Parse({"--seed", "5", "--keys", c.straightKeys}), straight), 255);

        WatchedFrontend seeking;
        seeking.typed = c.typed;
        seeking.seeks = c.seeks;
        seeking.replaySeeks = c.replaySeeks;
        seeking.closeAfter = close;
        ASSERT_EQ(RunWatched(Parse({"--seed", "5", "--keys", ""}), seeking), 255);
        EXPECT_EQ(seeking.landed, std::vector<std::uint64_t>{c.landed});
        EXPECT_LT(seeking.replayed, 10000U);
        for (std::uint64_t n = c.landed; n <= c.landed + 300; ++n) {
            ASSERT_EQ(seeking.frames.at(n), straight.frames.at(n)) << "retrace " << n;
        }
    }
}

// A seek to a moment after the run's end (the intro ends on the way) stands at the end, as a run
// that ended there, and says so; --start-at there too.
TEST(Seek, OnePastTheRunsEndStandsAtTheEnd) {
    WatchedFrontend straight;
    ASSERT_EQ(RunWatched(Parse({"--seed", "1", "--keys", "40:Enter,200:Enter"}), straight), 0);
    for (const bool startAt : {false, true}) {
        SCOPED_TRACE(startAt);
        std::vector<std::string> args = {"--seed", "1", "--keys", "40:Enter,200:Enter"};
        if (startAt) args.insert(args.end(), {"--start-at", "23:46.81"});
        WatchedFrontend frontend;
        if (!startAt) frontend.seeks = {{30, 100000}};
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(RunWatched(Parse(args), frontend), 0);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(frontend.landed.empty());
        EXPECT_EQ(frontend.ended, hosts::RunEnd::kProgram);
        EXPECT_EQ(frontend.soughtPastEnd, std::optional<std::uint64_t>(100000));
        EXPECT_EQ(frontend.endedAt, straight.endedAt);
        EXPECT_NE(said.find("the run ends at retrace " + std::to_string(straight.endedAt) + " (" +
                            hosts::WhenText(straight.endedAt) +
                            "), before the seek's retrace 100000 (23:46.81): it stands at its end"),
                  std::string::npos)
            << said;
    }
    EXPECT_FALSE(straight.soughtPastEnd);
}

// A Ctrl+C in the terminal while a seek replays the run ends the seek where the replay is: the
// run lands there, and its Ctrl-Break ends the run as at any other moment.
TEST(Seek, CtrlCWhileSeekingLandsThereAndBreaks) {
    const hosts::StopSignals signals;
    WatchedFrontend frontend;
    frontend.seeks = {{10, hosts::kLastMoment}};
    frontend.interruptAt = 3000;
    std::vector<hosts::PressedKey> pressed;
    EXPECT_EQ(RunWatched(Parse({"--seed", "2", "--keys", ""}), frontend, true, &pressed), 255);
    EXPECT_EQ(frontend.landed, std::vector<std::uint64_t>{3001});
    ASSERT_EQ(pressed.size(), 1U);
    EXPECT_EQ(pressed[0].retrace, 3001U);
    EXPECT_TRUE(pressed[0].key.ctrlBreak);
    EXPECT_TRUE(pressed[0].live);
}

// A screenshot of a moment the run came to unseen (before --start-at's, or passed by a seek) says
// so, rather than that the run ended before it.
TEST(Seek, AScreenshotOfAMomentPassedUnseenSaysSo) {
    DataFolder folder;
    const std::string shot = (folder.Path() / "shot.png").string();
    const struct {
        std::vector<std::string> args;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> seeks;
        std::string said;
    } cases[] = {
        {{"--start-at", "500"},
         {},
         "no screenshot " + shot +
             ": retrace 300 lies before --start-at's retrace 500, which the run started at"},
        {{}, {{50, 600}}, "no screenshot " + shot + ": retrace 300 was passed unseen by a seek"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--seed",       "4",          "--keys", "",
                                         "--screenshot", "300:" + shot};
        args.insert(args.end(), c.args.begin(), c.args.end());
        WatchedFrontend frontend;
        frontend.seeks = c.seeks;
        frontend.closeAfter = 700;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(RunWatched(Parse(args), frontend), 255);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_FALSE(std::filesystem::exists(shot));
    }
}

// A run that is written (a recording, its sound, the trace) or unpaced does not seek: the seek is
// refused, said once, and the run goes on straight; --start-at is refused with it before anything
// runs, and headless, where a run always starts at its start.
TEST(Seek, IsRefusedWhereItCannotBe) {
    DataFolder folder;
    const std::string sound = (folder.Path() / "a.wav").string();
    WatchedFrontend frontend;
    frontend.seeks = {{50, 10}, {60, 500}};
    frontend.seeksTaken = false;
    ::testing::internal::CaptureStderr();
    hosts::Session session(
        Parse({"--seed", "1", "--keys", "", "--max-retraces", "100", "--sound", sound}),
        ZUV_DATA_DIR, true);
    session.Run(frontend);
    EXPECT_EQ(frontend.refused, 2);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(frontend.landed.empty());
    EXPECT_EQ(said.find("no seeking"), said.rfind("no seeking")) << said;
    EXPECT_NE(said.find("no seeking: a recording is being made"), std::string::npos) << said;
    EXPECT_EQ(frontend.frames.size(), 100U);
    // Past the last moment a run can name: refused, and said.
    WatchedFrontend far;
    far.seeks = {{50, hosts::kLastMoment + 1}};
    far.seeksTaken = false;
    far.closeAfter = 100;
    ::testing::internal::CaptureStderr();
    RunWatched(Parse({"--seed", "1", "--keys", ""}), far);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find(
                  "a seek to 6055432 lies past the last moment a run can name"),
              std::string::npos);
    EXPECT_EQ(far.refused, 1);
    EXPECT_TRUE(far.landed.empty());

    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{"--record", (folder.Path() / "r").string() + "/"},
          {"--trace", (folder.Path() / "t.jsonl").string()},
          {"--unpaced"}}) {
        std::vector<std::string> args = {"--start-at", "100"};
        args.insert(args.end(), extra.begin(), extra.end());
        WatchedFrontend watched;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(RunWatched(Parse(args), watched), hosts::kUsageStatus) << extra[0];
        EXPECT_NE(::testing::internal::GetCapturedStderr().find("--start-at cannot"),
                  std::string::npos);
        EXPECT_TRUE(watched.frames.empty());
        EXPECT_FALSE(std::filesystem::exists(folder.Path() / "r"));
    }
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(hosts::RunProgram("zuv-intro",
                                {"--headless", "--data", ZUV_DATA_DIR, "--start-at", "0:10.00"}),
              hosts::kUsageStatus);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("--start-at is for watching"),
              std::string::npos);
}

// Keys typed between retraces reach the keyboard at the next one and are saved with it; the saved
// run replayed headless gives the same frames and the same sound file, byte for byte, with the
// watched run's latency.
TEST(SavedRun, AWatchedRunReplaysExactly) {
    DataFolder folder;
    const std::filesystem::path saved = folder.Path() / "run.keys";
    const std::filesystem::path watched = folder.Path() / "watched";
    const std::filesystem::path replayed = folder.Path() / "replayed";
    WatchedFrontend frontend;
    frontend.latency = 3001;
    frontend.typed = {{1401, Key("x")}, {2713, Key("Shift+F1")}, {2713, Key("CtrlBreak")}};
    std::vector<hosts::PressedKey> pressed;
    const int status = RunWatched(
        Parse({"--seed", "77", "--record", watched.string() + "/", "--save-keys", saved.string()}),
        frontend, true, &pressed);
    EXPECT_EQ(status, 255);  // the Ctrl-Break
    ASSERT_EQ(pressed.size(), 3U);
    EXPECT_EQ(pressed[0].retrace, 1402U);
    EXPECT_TRUE(pressed[0].live);
    EXPECT_EQ(pressed[2].retrace, 2714U);

    hosts::SavedRun run;
    std::string error;
    int refused = 0;
    ASSERT_TRUE(hosts::ReadSavedRun(saved.string(), run, error, refused)) << error;
    EXPECT_EQ(run.seed, 77U);
    EXPECT_EQ(run.latencyFrames, 3001U);
    EXPECT_EQ(ReadText(saved),
              "zuv-keys 1\nseed 77\nlatency 3001\n"
              "keys 1402:x,2714:Shift+F1,2714:CtrlBreak\n");

    ::testing::internal::CaptureStdout();
    EXPECT_EQ(
        hosts::RunProgram("zuv-intro", {"--headless", "--data", ZUV_DATA_DIR, "--keys",
                                        "@" + saved.string(), "--record", replayed.string() + "/"}),
        255);
    ::testing::internal::GetCapturedStdout();
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(watched)) {
        const auto other = replayed / entry.path().filename();
        ASSERT_TRUE(std::filesystem::exists(other)) << other;
        ASSERT_EQ(ReadBytes(entry.path()), ReadBytes(other)) << entry.path().filename();
        ++files;
    }
    EXPECT_GT(files, 2500U);
    EXPECT_EQ(files, static_cast<std::size_t>(
                         std::distance(std::filesystem::directory_iterator(replayed), {})));
}

// However the run ends, --save-keys writes the run: its seed and the keys it pressed.
TEST(SavedRun, IsWrittenHoweverTheRunEnds) {
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::uint64_t closeAfter;
        int status;
        std::string keys;
    } cases[] = {
        {"the intro's end", {"--keys", "auto"}, 0, 0, "keys 3378:Enter,6077:Enter\n"},
        {"Esc", {"--keys", "900:Esc"}, 0, 0, "keys 900:Esc\n"},
        {"the retrace limit", {"--keys", "5:a", "--max-retraces", "300"}, 0, 124, "keys 5:a\n"},
        {"the window closed", {"--keys", "7:Tab"}, 500, 255, "keys 7:Tab\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DataFolder folder;
        const std::filesystem::path saved = folder.Path() / "run.keys";
        std::vector<std::string> args = {"--seed", "3", "--save-keys", saved.string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        WatchedFrontend frontend;
        frontend.closeAfter = c.closeAfter;
        EXPECT_EQ(RunWatched(Parse(args), frontend, true), c.status);
        EXPECT_EQ(ReadText(saved), "zuv-keys 1\nseed 3\nlatency 0\n" + c.keys);
    }
    // Without --seed the seed drawn from the time of day is the one saved: replayed, the stars
    // are the same.
    DataFolder folder;
    const std::filesystem::path saved = folder.Path() / "run.keys";
    WatchedFrontend first;
    RunWatched(Parse({"--keys", "100:Esc", "--max-retraces", "120", "--save-keys", saved.string()}),
               first);
    WatchedFrontend again;
    RunWatched(Parse({"--keys", "@" + saved.string(), "--max-retraces", "120"}), again);
    EXPECT_EQ(first.frames, again.frames);
}

// A saved run that is missing, garbage, too large, cut short or out of range is refused before
// anything runs, with 66 (it cannot be read) or 64 (it is not a saved run); nothing is written.
TEST(SavedRun, BadFilesAreRefusedAndNothingIsWritten) {
    const std::string good = "zuv-keys 1\nseed 5\nlatency 100\nkeys 10:a,20:Enter\n";
    const struct {
        const char* what;
        std::string text;  // empty: no file
        int status;
        const char* said;
    } cases[] = {
        {"missing", "", 66, "cannot read"},
        {"garbage", "hello\n", 64, "not a saved run"},
        {"binary", std::string("\0\1\2\xff", 4), 64, "not a saved run"},
        {"too large", good + std::string(hosts::kMaxSavedRunBytes, ' '), 64, "larger"},
        {"cut short in a line", good.substr(0, good.size() - 3), 64, "cut short"},
        {"cut short between lines", good.substr(0, good.rfind("keys ")), 64, "cut short"},
        {"a line too many", good + "more\n", 64, "more than"},
        {"seed out of range", "zuv-keys 1\nseed 4294967296\nlatency 0\nkeys \n", 64, "seed"},
        {"latency out of range", "zuv-keys 1\nseed 1\nlatency 48001\nkeys \n", 64, "latency"},
        {"a bad key", "zuv-keys 1\nseed 1\nlatency 0\nkeys 10:Nope\n", 64, "10:Nope"},
        {"lines out of order", "zuv-keys 1\nlatency 0\nseed 1\nkeys \n", 64, "line 2"},
        {"another version", "zuv-keys 2\nseed 1\nlatency 0\nkeys \n", 64, "not a saved run"},
        {"the automatic script", "zuv-keys 1\nseed 1\nlatency 0\nkeys auto\n", 64, "'auto'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DataFolder folder;
        const std::filesystem::path file = folder.Path() / "run.keys";
        if (!c.text.empty()) std::ofstream(file, std::ios::binary) << c.text;
        const std::filesystem::path out = folder.Path() / "out";
        const std::filesystem::path save = folder.Path() / "again.keys";
        ::testing::internal::CaptureStderr();
        const int status = hosts::RunProgram(
            "zuv-intro", {"--headless", "--data", ZUV_DATA_DIR, "--keys", "@" + file.string(),
                          "--record", out.string() + "/", "--save-keys", save.string()});
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.status) << said;
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_FALSE(std::filesystem::exists(out));
        EXPECT_FALSE(std::filesystem::exists(save));
    }
    // The good one, with an explicit seed before or after it: the seed given wins.
    DataFolder folder;
    const std::filesystem::path file = folder.Path() / "run.keys";
    std::ofstream(file) << good;
    EXPECT_EQ(Parse({"--keys", "@" + file.string()}).seed, 5U);
    EXPECT_EQ(Parse({"--seed", "9", "--keys", "@" + file.string()}).seed, 9U);
    EXPECT_EQ(Parse({"--keys", "@" + file.string(), "--seed", "9"}).seed, 9U);
    EXPECT_EQ(Parse({"--keys", "@" + file.string()}).latencyFrames, 100U);
    EXPECT_EQ(Parse({"--keys", "@" + file.string()}).keys.size(), 2U);
}

// The saved run replaces the file its name leads to whole, through a link too (the link stays);
// a folder that is not there is said before the run, and the write at the end says its cause.
TEST(SavedRun, ReplacesTheFileItsNameLeadsTo) {
    DataFolder folder;
    const std::filesystem::path file = folder.Path() / "kept";
    const std::filesystem::path link = folder.Path() / "run.keys";
    std::ofstream(file) << "old";
    std::filesystem::create_symlink(file, link);
    std::string error;
    {
        hosts::SavedRunTarget target;
        ASSERT_TRUE(target.Open(link.string(), error)) << error;
        ASSERT_TRUE(target.Write("new\n", error)) << error;
        EXPECT_TRUE(target.Write("again\n", error));  // once: the first write is the run's
    }
    EXPECT_EQ(ReadText(file), "new\n");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 2);
    hosts::SavedRunTarget missing;
    EXPECT_FALSE(missing.Open((folder.Path() / "no" / "such").string(), error));
    EXPECT_NE(error.find("cannot write"), std::string::npos);
    hosts::SavedRunTarget unwritable;
    std::filesystem::create_directory(folder.Path() / "gone");
    ASSERT_TRUE(unwritable.Open((folder.Path() / "gone" / "run.keys").string(), error)) << error;
    std::filesystem::remove(folder.Path() / "gone");
    EXPECT_FALSE(unwritable.Write("x", error));
    EXPECT_NE(error.find("/gone/run.keys: No such file or directory"), std::string::npos) << error;
}

// A run saved over the file it was read from: read before the run, written after it.
TEST(SavedRun, CanBeSavedOverTheFileItWasReadFrom) {
    DataFolder folder;
    const std::filesystem::path file = folder.Path() / "run.keys";
    const std::string run = "zuv-keys 1\nseed 5\nlatency 0\nkeys 10:Esc,20:Esc\n";
    std::ofstream(file) << run;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(hosts::RunProgram("zuv-intro", {"--headless", "--data", ZUV_DATA_DIR, "--keys",
                                              "@" + file.string(), "--save-keys", file.string()}),
              0);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(ReadText(file), run);
}

}  // namespace
