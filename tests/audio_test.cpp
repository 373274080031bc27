// The sound of a whole recorded run: silence before the music, both tunes, their fades, silence
// after.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "frontends/program.h"
#include "support/test_host.h"

namespace {

using testing_support::DataFolder;

// RMS of the 16-bit stereo samples between two retraces.
double Loudness(const std::vector<std::uint8_t>& wav, double fromRetrace, double toRetrace) {
    const auto frameAt = [](double retrace) {
        return static_cast<std::size_t>(retrace / 70.086 * 48000.0);
    };
    const std::size_t from = frameAt(fromRetrace);
    const std::size_t to = std::min(frameAt(toRetrace), (wav.size() - 44) / 4);
    double sum = 0;
    for (std::size_t f = from; f < to; ++f) {
        for (int c = 0; c < 2; ++c) {
            const std::size_t at = 44 + f * 4 + static_cast<std::size_t>(c) * 2;
            const auto v = static_cast<std::int16_t>(wav[at] | (wav[at + 1] << 8));
            sum += static_cast<double>(v) * v;
        }
    }
    return to > from ? std::sqrt(sum / (2.0 * static_cast<double>(to - from))) : 0.0;
}

TEST(AudioRecording, BothTunesFadeOutAndSilenceSurroundsThem) {
    DataFolder work;
    ::testing::internal::CaptureStdout();
    const int status = hosts::RunProgram(
        "zuv-intro",
        {"--headless", "--data", ZUV_DATA_DIR, "--seed", "3", "--keys", "auto", "--record",
         (work.Path() / "rec").string() + "/", "--trace", (work.Path() / "t.jsonl").string()});
    ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(status, 0);
    const auto wav = testing_support::ReadBytes(work.Path() / "rec" / "audio.wav");
    ASSERT_GT(wav.size(), 44U);
    // Where the scenes begin and end, from the trace: the tune starts (entry 3) and stops (entry
    // 4).
    std::vector<double> starts, stops;
    std::ifstream trace(work.Path() / "t.jsonl");
    for (std::string line; std::getline(trace, line);) {
        const double retrace = std::stod(line.substr(11));
        if (line.find("\"entry\":3") != std::string::npos) starts.push_back(retrace);
        if (line.find("\"entry\":4") != std::string::npos) stops.push_back(retrace);
    }
    ASSERT_EQ(starts.size(), 2U);
    ASSERT_EQ(stops.size(), 2U);
    EXPECT_EQ(Loudness(wav, 0, starts[0]), 0.0);  // the opening fade is silent
    for (int scene = 0; scene < 2; ++scene) {
        SCOPED_TRACE(scene + 1);
        const double fadeStart = stops[static_cast<std::size_t>(scene)] - 64;
        const double playing =
            Loudness(wav, starts[static_cast<std::size_t>(scene)] + 100, fadeStart);
        EXPECT_GT(playing, 1000.0);
        // The fade, against the music that played as it began (the tunes build up, so that is
        // louder than the scene on average): its second half quieter than its first by far more
        // than the music swings from beat to beat (a quarter of the fade may hold a snare and the
        // one before it none), the end far below the music.
        const double before = Loudness(wav, fadeStart - 128, fadeStart);
        const double first = Loudness(wav, fadeStart, fadeStart + 32);
        const double second = Loudness(wav, fadeStart + 32, fadeStart + 64);
        EXPECT_LT(first, before * 1.5);
        EXPECT_LT(second, first / 1.5);
        // The volume follows the palette linearly: the last quarter (levels 16-1) is about 1/8 of
        // the music, the last four frames (levels 4-1) about 1/25.
        EXPECT_LT(Loudness(wav, fadeStart + 48, fadeStart + 64), before / 5);
        EXPECT_LT(Loudness(wav, fadeStart + 60, fadeStart + 64), before / 12);
    }
    EXPECT_EQ(Loudness(wav, stops[1] + 1, 1e9), 0.0);  // the closing screen is silent
}

}  // namespace
