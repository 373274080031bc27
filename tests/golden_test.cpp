// Golden runs: a fixed seed and key script give the same frames, sound and events, byte for byte.
// After a deliberate change, ZUV_UPDATE_GOLDEN=1 rewrites the expectations in tests/golden/.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "frontends/program.h"
#include "support/png_read.h"
#include "support/test_host.h"

namespace {

using testing_support::DataFolder;
using testing_support::ReadBytes;

const std::filesystem::path kGolden = std::filesystem::path(ZUV_SOURCE_DIR) / "tests" / "golden";

std::uint64_t Fnv1a(const std::vector<std::uint8_t>& bytes,
                    std::uint64_t hash = 0xcbf29ce484222325ULL) {
    for (const std::uint8_t b : bytes) hash = (hash ^ b) * 0x100000001b3ULL;
    return hash;
}

std::string Hex(std::uint64_t value) {
    char text[20];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// A frame's hash covers what it shows (indices and palette), not how libpng compressed it.
std::string FrameHash(const std::filesystem::path& png) {
    testing_support::PngImage image;
    if (!testing_support::ReadPng(png.string(), image)) return "unreadable";
    return Hex(Fnv1a(image.palette, Fnv1a(image.pixels)));
}

std::vector<std::string> Lines(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

void WriteLines(const std::filesystem::path& path, const std::vector<std::string>& lines) {
    std::ofstream out(path);
    for (const std::string& line : lines) out << line << '\n';
}

// The first difference of two traces with a little context, as a reader wants to see it.
std::string TraceDiff(const std::vector<std::string>& expected,
                      const std::vector<std::string>& actual) {
    std::size_t i = 0;
    while (i < expected.size() && i < actual.size() && expected[i] == actual[i]) ++i;
    if (i == expected.size() && i == actual.size()) return {};
    std::ostringstream out;
    out << "traces differ from line " << i + 1 << " (expected " << expected.size() << " lines, got "
        << actual.size() << ")\n";
    const std::size_t from = i >= 3 ? i - 3 : 0;
    for (std::size_t k = from; k < i; ++k) out << "  " << expected[k] << '\n';
    for (std::size_t k = i; k < std::min(expected.size(), i + 5); ++k)
        out << "- " << expected[k] << '\n';
    for (std::size_t k = i; k < std::min(actual.size(), i + 5); ++k)
        out << "+ " << actual[k] << '\n';
    return out.str();
}

struct Recording {
    int status = -1;
    std::filesystem::path frames;
    std::filesystem::path trace;
};

Recording RecordWholeIntro(const DataFolder& work, const std::string& name) {
    Recording run;
    run.frames = work.Path() / name;
    run.trace = work.Path() / (name + ".jsonl");
    ::testing::internal::CaptureStdout();
    run.status = hosts::RunProgram(
        "zuv-intro", {"--headless", "--data", ZUV_DATA_DIR, "--seed", "1996", "--keys", "auto",
                      "--record", run.frames.string() + "/", "--trace", run.trace.string()});
    ::testing::internal::GetCapturedStdout();
    return run;
}

// Retraces worth keeping: the opening fade, scene one's first frames (after its files are read),
// its captions and bars, "Press key" at its fullest and in the fade, the pause while scene two's
// files are read, scene two's flight and meters, its fade, the closing screen and the last of the
// 3 s the recording holds it under DOS's prompt.
const std::vector<int> kChosenFrames = {20,   80,   82,   140,  500,  1200, 2500, 3378, 3400,
                                        3460, 3480, 4200, 5500, 5700, 6100, 6160, 6440};

TEST(Golden, WholeIntroMatchesItsExpectations) {
    DataFolder work;
    const Recording run = RecordWholeIntro(work, "a");
    ASSERT_EQ(run.status, 0);
    std::vector<std::string> hashes;
    for (const int retrace : kChosenFrames) {
        char name[16];
        std::snprintf(name, sizeof name, "%06d.png", retrace);
        hashes.push_back(std::to_string(retrace) + " " + FrameHash(run.frames / name));
    }
    hashes.push_back("audio " + Hex(Fnv1a(ReadBytes(run.frames / "audio.wav"))));
    const std::vector<std::string> trace = Lines(run.trace);
    if (std::getenv("ZUV_UPDATE_GOLDEN") != nullptr) {
        std::filesystem::create_directories(kGolden);
        WriteLines(kGolden / "intro.hashes", hashes);
        WriteLines(kGolden / "intro.trace", trace);
        GTEST_SKIP() << "golden files rewritten in " << kGolden;
    }
    EXPECT_EQ(TraceDiff(Lines(kGolden / "intro.trace"), trace), "");
    const std::vector<std::string> expected = Lines(kGolden / "intro.hashes");
    ASSERT_EQ(expected.size(), hashes.size()) << "rewrite with ZUV_UPDATE_GOLDEN=1";
    for (std::size_t i = 0; i < hashes.size(); ++i) EXPECT_EQ(hashes[i], expected[i]);
}

TEST(Golden, TwoRunsGiveTheSameFramesAndSound) {
    DataFolder work;
    const Recording a = RecordWholeIntro(work, "a");
    const Recording b = RecordWholeIntro(work, "b");
    ASSERT_EQ(a.status, 0);
    ASSERT_EQ(b.status, 0);
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(a.frames)) {
        const auto other = b.frames / entry.path().filename();
        ASSERT_TRUE(std::filesystem::exists(other)) << other;
        ASSERT_EQ(ReadBytes(entry.path()), ReadBytes(other)) << entry.path().filename();
        ++files;
    }
    EXPECT_EQ(files,
              static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(b.frames),
                                                     std::filesystem::directory_iterator())));
    EXPECT_GT(files, 6000U);
    EXPECT_EQ(Lines(a.trace), Lines(b.trace));
}

}  // namespace
