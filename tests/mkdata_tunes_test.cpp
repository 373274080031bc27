// Tests of the tune generator: the module writer, the score reader and the two tunes it makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <libopenmpt/libopenmpt.hpp>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "instruments.h"
#include "protracker.h"
#include "tunes.h"

namespace {

using mkdata::ModCell;
using mkdata::ModSong;

std::filesystem::path Sources() {
#ifdef ZUV_SOURCE_DIR
    return std::filesystem::path(ZUV_SOURCE_DIR) / "data";
#else
    return std::filesystem::path(__FILE__).parent_path().parent_path() / "data";
#endif
}

// --- reading a module back, independently of the writer -----------------------------------------

std::size_t Word(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::size_t>(b.at(at) << 8 | b.at(at + 1));
}

struct Header {
    std::size_t length = 0;  // words
    int finetune = 0;
    int volume = 0;
    std::size_t loopStart = 0;   // words
    std::size_t loopLength = 0;  // words
};

Header SampleHeader(const std::vector<std::uint8_t>& b, int slot) {
    const std::size_t at = 20 + static_cast<std::size_t>(slot - 1) * 30;
    return {Word(b, at + 22), b.at(at + 24), b.at(at + 25), Word(b, at + 26), Word(b, at + 28)};
}

ModCell Cell(const std::vector<std::uint8_t>& b, int pattern, int row, int channel) {
    const std::size_t at = mkdata::kModPatternOffset +
                           static_cast<std::size_t>(pattern) * mkdata::kModPatternBytes +
                           static_cast<std::size_t>(row * 16 + channel * 4);
    return {(b.at(at) & 0x0F) << 8 | b.at(at + 1), (b.at(at) & 0xF0) | b.at(at + 2) >> 4,
            b.at(at + 2) & 0x0F, b.at(at + 3)};
}

std::vector<int> Order(const std::vector<std::uint8_t>& b) {
    std::vector<int> order;
    for (std::size_t i = 0; i < b.at(mkdata::kModSongLengthOffset); ++i) {
        order.push_back(b.at(mkdata::kModOrderOffset + i));
    }
    return order;
}

// --- the two tunes ------------------------------------------------------------------------------

struct TuneCase {
    const char* name;
    std::function<std::vector<std::uint8_t>(const std::filesystem::path&)> make;
    int tempo;            // BPM: four rows a beat at speed 6
    double sceneSeconds;  // how long its scene plays it before the fade with the automatic keys
};

constexpr double kRetraceHz = 70.086;
// The automatic keys end scene one after 3240 frames and scene two after its 2605-frame path.
const TuneCase kSceneOneTune{"qom5", mkdata::MakeSceneOneTune, 140, 3240 / kRetraceHz};
const TuneCase kSceneTwoTune{"qom6", mkdata::MakeSceneTwoTune, 110, 2605 / kRetraceHz};

// Failure messages name the tune rather than dumping the case's bytes.
void PrintTo(const TuneCase& tune, std::ostream* os) {
    *os << tune.name;
}

// The loop: the one position jump of a tune, which must sit on the last row of the last position.
struct Jump {
    int count = 0;
    int pattern = -1;
    int row = -1;
    int target = -1;
};

Jump FindJumps(const std::vector<std::uint8_t>& b, int patterns) {
    Jump jump;
    for (int p = 0; p < patterns; ++p) {
        for (int r = 0; r < mkdata::kModRows; ++r) {
            for (int ch = 0; ch < mkdata::kModChannels; ++ch) {
                const ModCell c = Cell(b, p, r, ch);
                if (c.effect != 0xB) continue;
                ++jump.count;
                jump = {jump.count, p, r, c.param};
            }
        }
    }
    return jump;
}

class MkdataTune : public testing::TestWithParam<TuneCase> {
  protected:
    static void SetUpTestSuite() {
        tunes_ = {mkdata::MakeSceneOneTune(Sources()), mkdata::MakeSceneTwoTune(Sources())};
    }
    const std::vector<std::uint8_t>& Bytes() const {
        return tunes_.at(std::string(GetParam().name) == "qom5" ? 0 : 1);
    }

  private:
    static inline std::vector<std::vector<std::uint8_t>> tunes_;
};

TEST_P(MkdataTune, LayoutIsWhatProTrackerPlayersExpect) {
    const std::vector<std::uint8_t>& b = Bytes();
    ASSERT_GT(b.size(), mkdata::kModPatternOffset);
    EXPECT_EQ(std::string(b.begin() + 1080, b.begin() + 1084), "M.K.");
    EXPECT_EQ(b[mkdata::kModRestartOffset], 127);
    const std::vector<int> order = Order(b);
    ASSERT_GE(order.size(), 8U);
    int patterns = 0;
    for (int p : order) patterns = std::max(patterns, p + 1);

    std::size_t sampleBytes = 0;
    for (int slot = 1; slot <= mkdata::kModSampleSlots; ++slot) {
        SCOPED_TRACE("sample " + std::to_string(slot));
        const Header h = SampleHeader(b, slot);
        EXPECT_EQ(h.finetune & 0xF0, 0);
        EXPECT_LE(h.volume, 64);
        EXPECT_GE(h.loopLength, 1U);
        if (h.length > 0) {
            EXPECT_LE(h.loopStart + h.loopLength, h.length);
        }
        const std::size_t data = mkdata::kModPatternOffset +
                                 static_cast<std::size_t>(patterns) * mkdata::kModPatternBytes +
                                 sampleBytes;
        if (h.length > 0 && h.loopLength == 1) {
            EXPECT_EQ(h.loopStart, 0U);
            EXPECT_EQ(b.at(data), 0);
            EXPECT_EQ(b.at(data + 1), 0);
        }
        sampleBytes += h.length * 2;
    }
    // Nothing may follow the last sample, nothing may be missing: the stored pattern count is
    // exactly what the order list implies.
    EXPECT_EQ(b.size(), mkdata::kModPatternOffset +
                            static_cast<std::size_t>(patterns) * mkdata::kModPatternBytes +
                            sampleBytes);
    EXPECT_LT(b.size(), 200U * 1024U);

    std::array<int, mkdata::kModChannels> notes{};
    for (int p = 0; p < patterns; ++p) {
        for (int r = 0; r < mkdata::kModRows; ++r) {
            for (int ch = 0; ch < mkdata::kModChannels; ++ch) {
                SCOPED_TRACE("pattern " + std::to_string(p) + " row " + std::to_string(r) +
                             " channel " + std::to_string(ch + 1));
                const ModCell c = Cell(b, p, r, ch);
                if (c.period != 0) {
                    EXPECT_GE(c.period, 113);
                    EXPECT_LE(c.period, 856);
                    EXPECT_TRUE(mkdata::IsTablePeriod(c.period));
                    ++notes[static_cast<std::size_t>(ch)];
                }
                if (c.sample != 0) {
                    EXPECT_GT(SampleHeader(b, c.sample).length, 0U);
                }
                if (c.effect == 0xC) {
                    EXPECT_LE(c.param, 64);
                }
                // A break would make the song shorter than its order list says.
                EXPECT_NE(c.effect, 0xD);
            }
        }
    }
    for (int n : notes) EXPECT_GT(n, 0);

    // The one jump is the way back to the loop: on the last row of the last position, a pattern
    // played nowhere else, to an earlier position.
    const Jump jump = FindJumps(b, patterns);
    EXPECT_EQ(jump.count, 1);
    EXPECT_EQ(jump.pattern, order.back());
    EXPECT_EQ(std::count(order.begin(), order.end(), order.back()), 1);
    EXPECT_EQ(jump.row, mkdata::kModRows - 1);
    EXPECT_GT(jump.target, 0);
    EXPECT_LT(jump.target, static_cast<int>(order.size()) - 1);

    std::vector<int> speedChannels;
    std::vector<int> tempoChannels;
    for (int ch = 0; ch < mkdata::kModChannels; ++ch) {
        const ModCell c = Cell(b, order[0], 0, ch);
        if (c.effect == 0xF && c.param == 0x06) speedChannels.push_back(ch);
        if (c.effect == 0xF && c.param == GetParam().tempo) tempoChannels.push_back(ch);
    }
    ASSERT_EQ(speedChannels.size(), 1U);
    ASSERT_EQ(tempoChannels.size(), 1U);
    EXPECT_NE(speedChannels[0], tempoChannels[0]);
}

TEST_P(MkdataTune, LibopenmptPlaysAFourChannelModuleForAMinute) {
    std::ostringstream log;
    openmpt::module mod(Bytes(), log);
    EXPECT_EQ(mod.get_metadata("type"), "mod");
    EXPECT_EQ(mod.get_metadata("warnings"), "");
    EXPECT_EQ(mod.get_num_channels(), 4);
    EXPECT_GE(mod.get_duration_seconds(), 60.0);

    // The intro draws each channel's loudness as a bar: every channel must rise and fall, and the
    // mix must never reach full scale.
    constexpr int kRate = 8000;
    std::vector<float> left(kRate / 50);
    std::vector<float> right(kRate / 50);
    std::array<std::vector<float>, 4> levels;
    float peak = 0;
    while (std::size_t frames = mod.read(kRate, left.size(), left.data(), right.data())) {
        for (std::size_t i = 0; i < frames; ++i) {
            peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
        }
        for (std::size_t ch = 0; ch < levels.size(); ++ch) {
            levels[ch].push_back(mod.get_current_channel_vu_mono(static_cast<std::int32_t>(ch)));
        }
    }
    // The speed and tempo of the first row hold to the end.
    EXPECT_EQ(mod.get_current_speed(), 6);
    EXPECT_EQ(mod.get_current_tempo(), GetParam().tempo);
    EXPECT_LT(peak, 0.99F);
    EXPECT_GT(peak, 0.3F);
    for (std::size_t ch = 0; ch < levels.size(); ++ch) {
        double sum = 0;
        double squares = 0;
        for (float v : levels[ch]) {
            sum += v;
            squares += static_cast<double>(v) * v;
        }
        const double n = static_cast<double>(levels[ch].size());
        const double spread = std::sqrt(squares / n - (sum / n) * (sum / n));
        EXPECT_GT(spread, 0.1) << "channel " << ch + 1 << " hardly moves";
    }
}

// A scene plays its tune from the start until a key fades it: the whole arc (intro, build, break,
// climax) comes before the loop position, within what the scene plays, and the song comes back to
// that position only well after the scene has ended, with a loop long enough to wait through.
TEST_P(MkdataTune, ArcFitsTheSceneAndTheLoopComesAfter) {
    const std::vector<std::uint8_t>& b = Bytes();
    const std::vector<int> order = Order(b);
    int patterns = 0;
    for (int p : order) patterns = std::max(patterns, p + 1);
    const Jump jump = FindJumps(b, patterns);
    ASSERT_EQ(jump.count, 1);

    const double patternSeconds = mkdata::kModRows * 2.5 * 6 / GetParam().tempo;
    const double arc = jump.target * patternSeconds;
    const double loop = (static_cast<double>(order.size()) - jump.target) * patternSeconds;
    EXPECT_LE(arc, GetParam().sceneSeconds);
    EXPECT_GE(arc, GetParam().sceneSeconds * 0.7);  // it fills the scene, not a part of it
    EXPECT_GE(loop, 25.0);

    std::ostringstream log;
    openmpt::module mod(b, log);
    const double pass = mod.get_duration_seconds();
    EXPECT_NEAR(pass, arc + loop, 0.1);
    EXPECT_GE(pass, GetParam().sceneSeconds + 20.0);
    // Played on past its end, the song goes on at the loop position, not at its start.
    mod.set_repeat_count(-1);
    mod.set_position_seconds(pass - 0.5);
    std::vector<float> left(48000);
    std::vector<float> right(48000);
    mod.read(48000, left.size(), left.data(), right.data());
    EXPECT_EQ(mod.get_current_order(), jump.target);
}

// The two scenes differ in pace: scene two's tune is well slower, not the same beat again.
TEST(MkdataTunes, SceneTwoIsAtLeastFifteenPercentSlower) {
    EXPECT_GE(kSceneOneTune.tempo, kSceneTwoTune.tempo * 115 / 100);
}

// The command-line players a listener may reach for read both tunes without a complaint.
TEST(MkdataTunes, OpenmptAndXmpAcceptThem) {
    for (const char* player : {"openmpt123 --info", "xmp --load-only"}) {
        const std::string program = std::string(player).substr(0, std::string(player).find(' '));
        if (std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) != 0) {
            GTEST_SKIP() << program << " is not installed (scripts/setup.sh installs it)";
        }
        for (const char* tune : {"qom5.zuv", "qom6.zuv"}) {
            SCOPED_TRACE(std::string(player) + " " + tune);
            const std::string path = (std::filesystem::path(ZUV_DATA_DIR) / tune).string();
            FILE* pipe = popen((std::string(player) + " '" + path + "' 2>&1").c_str(), "r");
            ASSERT_NE(pipe, nullptr);
            std::string output;
            std::array<char, 256> chunk{};
            while (std::fgets(chunk.data(), chunk.size(), pipe) != nullptr) output += chunk.data();
            EXPECT_EQ(pclose(pipe), 0) << output;
            std::string lower = output;
            std::transform(lower.begin(), lower.end(), lower.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            EXPECT_EQ(lower.find("warning"), std::string::npos) << output;
            EXPECT_EQ(lower.find("error"), std::string::npos) << output;
        }
    }
}

TEST_P(MkdataTune, TwoCallsGiveTheSameBytes) {
    EXPECT_EQ(GetParam().make(Sources()), Bytes());
}

INSTANTIATE_TEST_SUITE_P(Tunes, MkdataTune, testing::Values(kSceneOneTune, kSceneTwoTune),
                         [](const testing::TestParamInfo<TuneCase>& test) {
                             return std::string(test.param.name);
                         });

TEST(MkdataTuneFiles, AMissingScoreNamesItsPath) {
    try {
        mkdata::MakeSceneOneTune("/nonexistent/zuv");
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent/zuv/tunes/qom5.score"),
                  std::string::npos)
            << e.what();
    }
}

// Integer synthesis must give the same bytes with every compiler and setting; this pins them
// (FNV-1a over every instrument). A deliberate change to an instrument updates the constant.
TEST(MkdataInstruments, BytesArePinned) {
    std::uint64_t hash = 14695981039346656037ULL;
    const auto mix = [&hash](std::uint64_t v) {
        hash ^= v;
        hash *= 1099511628211ULL;
    };
    for (std::string_view kind : mkdata::InstrumentKinds()) {
        const std::optional<mkdata::ModSample> s = mkdata::MakeInstrument(kind);
        ASSERT_TRUE(s) << kind;
        EXPECT_EQ(s->name, kind);
        for (std::int8_t v : s->data) mix(static_cast<std::uint8_t>(v));
        mix(s->loopStart);
        mix(s->loopLength);
    }
    EXPECT_FALSE(mkdata::MakeInstrument("piano"));
    EXPECT_EQ(hash, 15841019257723142693ULL) << hash;
}

// --- the score reader ---------------------------------------------------------------------------

TEST(MkdataScore, PlacesEveryKindOfToken) {
    const ModSong song = mkdata::ParseScore(R"(
song "test"
speed 5
sample 1 kick 40
sample 3 lead
def K 1 c2 C20
track a step 2 sample 3   # 16 rows, so it repeats four times
  c2 . e2~037*2 | ^ K /A01 g#2:1
end
track b sample 3
  c1 .*63
end
pattern first  - b - -
pattern second a b - -
pattern unused a a a a
order second first
order second
)",
                                            "test.score");
    EXPECT_EQ(song.name, "test");
    ASSERT_EQ(song.samples.size(), 3U);
    EXPECT_EQ(song.samples[0].name, "kick");
    EXPECT_EQ(song.samples[0].volume, 40);
    EXPECT_TRUE(song.samples[1].data.empty());
    EXPECT_EQ(song.samples[2].volume, 64);
    // Numbered as first played; the unplayed pattern is not stored.
    EXPECT_EQ(song.order, (std::vector<int>{0, 1, 0}));
    ASSERT_EQ(song.patterns.size(), 2U);

    const auto& p = song.patterns[0];
    // Speed and tempo take the first two channels free of effects on row 0.
    EXPECT_EQ(p[0][0], (ModCell{428, 3, 0xF, 0x05}));
    EXPECT_EQ(p[0][1], (ModCell{856, 3, 0xF, 0x7D}));
    EXPECT_EQ(p[0][2], ModCell{});
    EXPECT_EQ(p[2][0], ModCell{});
    EXPECT_EQ(p[4][0], (ModCell{339, 3, 0x0, 0x37}));  // '~' holds the effect on all four rows
    for (int r = 5; r < 8; ++r)
        EXPECT_EQ(p[static_cast<std::size_t>(r)][0], (ModCell{0, 0, 0, 0x37}));
    EXPECT_EQ(p[8][0], (ModCell{0, 0, 0xC, 0x00}));     // cut
    EXPECT_EQ(p[10][0], (ModCell{428, 1, 0xC, 0x20}));  // a name with its effect
    EXPECT_EQ(p[12][0], (ModCell{0, 0, 0xA, 0x01}));    // '/' on the first row only
    EXPECT_EQ(p[13][0], ModCell{});
    EXPECT_EQ(p[14][0], (ModCell{269, 1, 0, 0}));  // another sample for one note
    EXPECT_EQ(p[16][0], (ModCell{428, 3, 0, 0}));  // the repeat, without speed
    EXPECT_EQ(p[63][0], p[15][0]);
    EXPECT_EQ(p[52][0], p[4][0]);
    EXPECT_EQ(song.patterns[1][0][1], (ModCell{856, 3, 0, 0}));  // not first: no speed or tempo
    EXPECT_EQ(song.patterns[1][0][0], ModCell{});
}

TEST(MkdataScore, LoopJumpsBackFromTheLastRowOfItsOwnPattern) {
    const ModSong song = mkdata::ParseScore(R"(
sample 1 lead
track a sample 1
  c2*63 c2/C20
end
pattern p a - - -
pattern q - - - -
order q p
loop
order q p
)",
                                            "loop.score");
    // The last position plays p, which plays earlier too: it gets a copy of its own, which alone
    // holds the jump back to position 2, in the rightmost channel free on its last row.
    EXPECT_EQ(song.order, (std::vector<int>{0, 1, 0, 2}));
    ASSERT_EQ(song.patterns.size(), 3U);
    EXPECT_EQ(song.patterns[2][63][3], (ModCell{0, 0, 0xB, 2}));
    EXPECT_EQ(song.patterns[2][63][0], (ModCell{428, 1, 0xC, 0x20}));
    EXPECT_EQ(song.patterns[2][0], song.patterns[1][0]);
    for (int ch = 0; ch < mkdata::kModChannels; ++ch) {
        EXPECT_NE(song.patterns[1][63][static_cast<std::size_t>(ch)].effect, 0xB);
    }
    // A loop back to the start writes nothing: the players start again there anyway.
    const ModSong fromStart = mkdata::ParseScore(
        "sample 1 lead\ntrack a sample 1\nc2*64\nend\npattern p a - - -\n"
        "loop\norder p\n",
        "start.score");
    for (const ModCell& c : fromStart.patterns[0][63]) EXPECT_NE(c.effect, 0xB);
}

struct BadScore {
    const char* what;
    std::string text;
    const char* error;  // expected within the message
};

class MkdataScoreErrors : public testing::TestWithParam<BadScore> {};

TEST_P(MkdataScoreErrors, NameTheFileTheLineAndTheFault) {
    try {
        mkdata::ParseScore(GetParam().text, "bad.score");
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().error), std::string::npos) << e.what();
    }
}

std::string ManyOrders() {
    std::string s = "track a\n.*64\nend\npattern p a - - -\norder";
    for (int i = 0; i < 129; ++i) s += " p";
    return s + "\n";
}

// Most cases declare a lead in slot 1 and open a track on line 2.
const std::string kLead = "sample 1 lead\ntrack a sample 1\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, MkdataScoreErrors,
    testing::Values(
        BadScore{"UnknownDirective", "tune 5\n", "bad.score:1: unknown directive 'tune'"},
        BadScore{"UnknownInstrument", "sample 1 piano\n",
                 "bad.score:1: unknown instrument 'piano'"},
        BadScore{"SampleVolume", "sample 1 kick 65\n",
                 ":1: a sample volume must be a number from 0 to 64"},
        BadScore{"SampleSlot", "sample 32 kick\n",
                 ":1: a sample slot must be a number from 1 to 31"},
        BadScore{"UnterminatedName", "song \"zuv\n", ":1: unterminated quoted name"},
        BadScore{"LongName", "song \"123456789012345678901\"\n", ":1: the name is longer than 20"},
        BadScore{"Speed", "speed 0\n", ":1: the speed must be a number from 1 to 31"},
        BadScore{"UndeclaredSample", "track a sample 2\nend\n", ":1: sample 2 is not declared"},
        BadScore{"NameIsANote", "sample 1 kick\ndef c2 1 c2\n", ":2: 'c2' cannot be a name"},
        BadScore{"NoteOutOfRange", kLead + "c4*64\nend\n", ":3: note 'c4' is outside c1 to b3"},
        BadScore{"NoteWithoutSample", "track a\nc2*64\nend\n", ":2: note 'c2' has no sample"},
        BadScore{"UnknownName", kLead + "X*64\nend\n",
                 ":3: 'X' is neither a note nor a defined name"},
        BadScore{"VolumeAbove64", kLead + "c2/C41*64\nend\n", ":3: volume C41 is above 64"},
        BadScore{"SpeedChange", kLead + "c2/F06*64\nend\n", ":3: effect F06 would change"},
        BadScore{"PatternLoop", kLead + "c2/E61*64\nend\n", ":3: effect E61 would change"},
        BadScore{"ShortEffect", kLead + "c2/C4*64\nend\n", ":3: an effect is three hex digits"},
        BadScore{"CutWithEffect", kLead + "^/C10*64\nend\n", ":3: a cut '^' takes no effect"},
        BadScore{"TrackTooLong", kLead + "c2*60\nc2*5\nend\n", ":4: track 'a' is longer than 64"},
        BadScore{"TrackDoesNotDivide", kLead + "c2*3\nend\n", ":4: track 'a' has 3 rows"},
        BadScore{"NoEnd", kLead + "c2*64\n", "bad.score:2: track 'a' has no 'end'"},
        BadScore{"NoEndBeforePattern", kLead + "c2*64\npattern p a - - -\n",
                 ":4: track 'a' (line 2) has no 'end' before this 'pattern'"},
        BadScore{"EndWithoutTrack", "end\n", ":1: 'end' without a track"},
        BadScore{"UnknownTrack", "pattern p a - - -\n", ":1: unknown track 'a'"},
        BadScore{"ThreeTracks", kLead + "c2*64\nend\npattern p a a a\n",
                 ":5: pattern NAME and four"},
        BadScore{"UnknownPattern", "order p\n", ":1: unknown pattern 'p'"},
        BadScore{"NoOrder", "song \"zuv\"\n", "bad.score: no 'order' line"},
        BadScore{"TooManyOrders", ManyOrders(), ":5: the order list is longer than 128"},
        BadScore{"NoRoomForSpeed", kLead + "c2~037*64\nend\npattern p a a a -\norder p\n",
                 "bad.score: the first pattern played needs two channels"},
        BadScore{"LoopWithWords", kLead + "c2*64\nend\npattern p a - - -\norder p\nloop p\n",
                 ":7: 'loop' stands alone"},
        BadScore{"SecondLoop",
                 kLead + "c2*64\nend\npattern p a - - -\norder p\nloop\norder p\nloop\n",
                 ":9: a second 'loop' (the first is on line 7)"},
        BadScore{"LoopAtTheEnd", kLead + "c2*64\nend\npattern p a - - -\norder p\nloop\n",
                 ":7: 'loop' has no order position after it"},
        BadScore{"NoRoomForTheJump",
                 kLead + "c2~037*64\nend\npattern p a a a a\npattern q - - - -\n" +
                     "order q\nloop\norder p\n",
                 ":8: the last pattern played needs a channel without an effect on its last row"}),
    [](const testing::TestParamInfo<BadScore>& test) { return std::string(test.param.what); });

// --- the module writer --------------------------------------------------------------------------

ModSong SmallSong() {
    ModSong song;
    song.name = "small";
    mkdata::ModSample s;
    s.name = "tone";
    s.data = {0, 0, 10, 20};
    s.volume = 48;
    song.samples.assign(17, mkdata::ModSample{});
    song.samples[16] = s;  // slot 17: the sample number needs both nibbles of a cell
    song.patterns.resize(1);
    song.patterns[0][1][2] = ModCell{428, 17, 0xC, 0x20};
    song.order = {0};
    return song;
}

TEST(MkdataModule, PutsEveryFieldWhereThePlayersReadIt) {
    const std::vector<std::uint8_t> b = mkdata::WriteModule(SmallSong());
    ASSERT_EQ(b.size(), mkdata::kModPatternOffset + mkdata::kModPatternBytes + 4);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 6), std::string("small\0", 6));
    const Header h = SampleHeader(b, 17);
    EXPECT_EQ(h.length, 2U);
    EXPECT_EQ(h.volume, 48);
    EXPECT_EQ(h.loopStart, 0U);
    EXPECT_EQ(h.loopLength, 1U);
    EXPECT_EQ(SampleHeader(b, 31).loopLength, 1U);  // empty slots too
    EXPECT_EQ(b[mkdata::kModSongLengthOffset], 1);
    const std::size_t cell = mkdata::kModPatternOffset + 1 * 16 + 2 * 4;
    EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + cell, b.begin() + cell + 4),
              (std::vector<std::uint8_t>{0x11, 0xAC, 0x1C, 0x20}));
    EXPECT_EQ(b[b.size() - 1], 20);
}

struct BadSong {
    const char* what;
    std::function<void(ModSong&)> spoil;
};

class MkdataModuleErrors : public testing::TestWithParam<BadSong> {};

TEST_P(MkdataModuleErrors, RefuseWhatPlayersWouldNotAccept) {
    ModSong song = SmallSong();
    GetParam().spoil(song);
    EXPECT_THROW(mkdata::WriteModule(song), std::invalid_argument);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MkdataModuleErrors,
    testing::Values(BadSong{"OddLength", [](ModSong& s) { s.samples[16].data.push_back(1); }},
                    BadSong{"LoudFirstWord", [](ModSong& s) { s.samples[16].data[1] = 5; }},
                    BadSong{"LoopPastEnd",
                            [](ModSong& s) {
                                s.samples[16].loopStart = 2;
                                s.samples[16].loopLength = 4;
                            }},
                    BadSong{"SampleVolume", [](ModSong& s) { s.samples[16].volume = 65; }},
                    BadSong{"Finetune", [](ModSong& s) { s.samples[16].finetune = 16; }},
                    BadSong{"PeriodOffTable", [](ModSong& s) { s.patterns[0][0][0].period = 300; }},
                    BadSong{"MissingSample", [](ModSong& s) { s.patterns[0][0][0].sample = 18; }},
                    BadSong{"EmptySample", [](ModSong& s) { s.patterns[0][0][0].sample = 3; }},
                    BadSong{"VolumeEffect", [](ModSong& s) { s.patterns[0][1][2].param = 65; }},
                    BadSong{"ExtraPattern", [](ModSong& s) { s.patterns.resize(2); }},
                    BadSong{"EmptyOrder", [](ModSong& s) { s.order.clear(); }},
                    BadSong{"NonAsciiName", [](ModSong& s) { s.name = "caf\xE9"; }}),
    [](const testing::TestParamInfo<BadSong>& test) { return std::string(test.param.what); });

}  // namespace
