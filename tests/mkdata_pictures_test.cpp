// Tests of the picture generator: file layout, the palette plan each scene relies on, fixed bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "pictures.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

const std::filesystem::path kSources = std::filesystem::path(ZUV_SOURCE_DIR) / "data";

constexpr std::size_t kPaletteBytes = 768;
constexpr int kWidth = 320;
constexpr int kHeight = 200;

struct Rgb {
    int r;
    int g;
    int b;
};

Rgb Entry(const Bytes& file, int index) {
    const auto at = static_cast<std::size_t>(index) * 3;
    return {file[at], file[at + 1], file[at + 2]};
}

// Brightness as the eye weighs it, times 1000.
int Luma(Rgb c) {
    return 299 * c.r + 587 * c.g + 114 * c.b;
}

int Pixel(const Bytes& file, int x, int y) {
    return file[kPaletteBytes + static_cast<std::size_t>(y * kWidth + x)];
}

// FNV-1a, 64 bits.
std::uint64_t Hash(const Bytes& bytes) {
    std::uint64_t h = 14695981039346656037ULL;
    for (std::uint8_t b : bytes) h = (h ^ b) * 1099511628211ULL;
    return h;
}

struct PictureCase {
    const char* name;
    std::function<Bytes()> make;
};

// Failure messages name the picture rather than dumping the case's bytes.
void PrintTo(const PictureCase& testCase, std::ostream* os) {
    *os << testCase.name;
}

class MkdataPictures : public testing::TestWithParam<PictureCase> {};

TEST_P(MkdataPictures, LayoutAndDacRange) {
    const Bytes file = GetParam().make();
    ASSERT_EQ(file.size(), kPaletteBytes + kWidth * kHeight);
    for (std::size_t i = 0; i < kPaletteBytes; ++i) {
        ASSERT_LE(file[i], 63) << "palette byte " << i;
    }
    // The program sets DAC entries 0-254 only: a pixel of 255 would show a stale colour.
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) ASSERT_NE(Pixel(file, x, y), 255) << x << "," << y;
    }
}

TEST_P(MkdataPictures, SameBytesOnEveryCall) {
    EXPECT_EQ(GetParam().make(), GetParam().make());
}

INSTANTIATE_TEST_SUITE_P(
    Both, MkdataPictures,
    testing::Values(PictureCase{"SceneOne", [] { return mkdata::MakeSceneOnePicture(kSources); }},
                    PictureCase{"SceneTwo", [] { return mkdata::MakeSceneTwoPicture(kSources); }}),
    [](const testing::TestParamInfo<PictureCase>& testCase) {
        return std::string(testCase.param.name);
    });

TEST(MkdataSceneOnePicture, PaletteRamps) {
    const Bytes file = mkdata::MakeSceneOnePicture(kSources);
    const Rgb sky = Entry(file, 0);
    EXPECT_EQ(sky.r + sky.g + sky.b, 0);

    // Stars: 1 is the nearest and brightest; every step outwards dims every component, and the
    // farthest is still not the sky's black.
    for (int i = 1; i < 63; ++i) {
        const Rgb nearer = Entry(file, i);
        const Rgb farther = Entry(file, i + 1);
        EXPECT_GE(nearer.r, farther.r) << "star entry " << i;
        EXPECT_GE(nearer.g, farther.g) << "star entry " << i;
        EXPECT_GE(nearer.b, farther.b) << "star entry " << i;
    }
    EXPECT_GT(Luma(Entry(file, 1)), Luma(Entry(file, 32)));
    EXPECT_GT(Luma(Entry(file, 32)), Luma(Entry(file, 63)));
    EXPECT_GT(Luma(Entry(file, 63)), 0);

    // Bars: 64 is the loudest level; the hue turns, the brightness only falls towards 128.
    for (int i = 64; i < 128; ++i) {
        EXPECT_GE(Luma(Entry(file, i)), Luma(Entry(file, i + 1))) << "bar entry " << i;
    }
    EXPECT_GT(Luma(Entry(file, 64)), 2 * Luma(Entry(file, 128)));

    // The caption font's outline must not vanish into the sky, its highlight must stand out.
    EXPECT_GT(Luma(Entry(file, 145)), 0);
    EXPECT_LT(Luma(Entry(file, 145)), Luma(Entry(file, 144)));
    EXPECT_GE(Luma(Entry(file, 146)), Luma(Entry(file, 129)));
}

TEST(MkdataSceneOnePicture, SkyIsBlackAndNothingElseFallsBelowTheFont) {
    const Bytes file = mkdata::MakeSceneOnePicture(kSources);
    // Stars punch anything below 64 back to 0 and bars take 64-128: the picture keeps to 0 and
    // the font's entries and up.
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const int v = Pixel(file, x, y);
            ASSERT_TRUE(v == 0 || v >= 129) << x << "," << y << " is " << v;
        }
    }
    // The bars erase their band to 0 wherever they pass, so the picture leaves it all sky.
    for (int y = 119; y <= 150; ++y) {
        for (int x = 0; x < kWidth; ++x) ASSERT_EQ(Pixel(file, x, y), 0) << x << "," << y;
    }
    // Open sky around the logo, where the stars fly.
    const int skyPoints[][2] = {{0, 0}, {319, 0}, {20, 40}, {300, 40}, {160, 77}, {5, 80}};
    for (const auto& p : skyPoints) EXPECT_EQ(Pixel(file, p[0], p[1]), 0) << p[0] << "," << p[1];
    // Row 160 is never covered by the captions; the picture ends on it rather than in black.
    int drawn = 0;
    for (int x = 0; x < kWidth; ++x) drawn += Pixel(file, x, 160) != 0;
    EXPECT_EQ(drawn, kWidth);
}

TEST(MkdataSceneOnePicture, CaptionPanelIsBlackWhereTheWipeWrites) {
    const Bytes file = mkdata::MakeSceneOnePicture(kSources);
    // Each caption's wipe copies its cleared page onto rows 161-199, columns 1-319: the picture
    // holds the same black there from the first frame, so the wipe brings only the caption.
    for (int y = 161; y <= 199; ++y) {
        for (int x = 1; x < kWidth; ++x) ASSERT_EQ(Pixel(file, x, y), 0) << x << "," << y;
    }
}

// The screen row of meter level g (2-64) shows picture row 199 - g (the copy comes from one row
// up); the meters' columns 76-243 show picture columns 75-242.
int MeterPixel(const Bytes& file, int x, int level) {
    return Pixel(file, x, 199 - level);
}

TEST(MkdataSceneTwoPicture, MetersShowOnlyPictureEntries) {
    const Bytes file = mkdata::MakeSceneTwoPicture(kSources);
    // Behind the meters only 65-254: scene two turns 0-64 into the stars' grey ramp.
    for (int level = 2; level <= 64; level += 2) {
        for (int x = 75; x <= 242; ++x) {
            const int v = MeterPixel(file, x, level);
            ASSERT_TRUE(v >= 65 && v <= 254) << x << ", level " << level << " is " << v;
        }
    }
}

TEST(MkdataSceneTwoPicture, EveryMeterShowsLightsAtTheLevelsHeardMost) {
    const Bytes file = mkdata::MakeSceneTwoPicture(kSources);
    // Meters mostly stand between levels 10 and 30, so that is where each must show something
    // bright against the dark, not a plain wall or sky.
    for (int meter = 0; meter < 4; ++meter) {
        int bright = 0;
        for (int level = 10; level <= 30; level += 2) {
            for (int x = 75 + 42 * meter; x < 117 + 42 * meter; ++x) {
                bright += Luma(Entry(file, MeterPixel(file, x, level))) >= 30000;
            }
        }
        EXPECT_GE(bright, 40) << "meter " << meter + 1;
    }
}

// The files are part of the build's output: the same sources must give the same bytes with every
// compiler. A deliberate change to the art changes these values.
TEST(MkdataPictureBytes, FixedBytes) {
    EXPECT_EQ(Hash(mkdata::MakeSceneOnePicture(kSources)), 1166377654932193352ULL);
    EXPECT_EQ(Hash(mkdata::MakeSceneTwoPicture(kSources)), 16563378129698052880ULL);
}

}  // namespace
