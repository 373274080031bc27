// Video recording: finding ffmpeg, the frames it is given, and recorded runs checked with ffprobe.
#include "hosts/video.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "hosts/run.h"
#include "support/test_host.h"

namespace {

using testing_support::DataFolder;

void WriteFile(const std::filesystem::path& path, bool executable) {
    std::ofstream(path) << "#!/bin/sh\n";
    std::filesystem::permissions(
        path, executable ? std::filesystem::perms::owner_all : std::filesystem::perms::owner_read);
}

TEST(VideoPath, FfmpegIsFoundWhereAShellWouldFindIt) {
    DataFolder folder;
    const std::filesystem::path root = folder.Path();
    for (const char* name : {"plain", "program", "folder"}) {
        std::filesystem::create_directories(root / name);
    }
    WriteFile(root / "plain" / "tool", false);  // not executable
    WriteFile(root / "program" / "tool", true);
    std::filesystem::create_directories(root / "folder" / "tool");  // a folder, not a program
    const std::string plain = (root / "plain").string();
    const std::string program = (root / "program").string();
    const std::string dir = (root / "folder").string();
    const struct {
        std::string path;
        std::string found;
    } cases[] = {
        {plain + ":" + program, program + "/tool"},
        {dir + ":" + plain + ":" + program, program + "/tool"},
        {program + ":" + plain, program + "/tool"},
        {plain + ":" + dir, ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hosts::FindOnPath("tool", c.path.c_str()), c.found) << c.path;
    }
    // No PATH at all: the system's default folders.
    EXPECT_FALSE(hosts::FindOnPath("sh", nullptr).empty());
}

TEST(VideoFrame, BothModesBecomeOneFrameSize) {
    hosts::IndexedImage graphics;
    graphics.width = 320;
    graphics.height = 200;
    graphics.pixels.resize(320 * 200);
    for (int i = 0; i < 256; ++i) {
        graphics.rgb[static_cast<std::size_t>(i) * 3] = static_cast<std::uint8_t>(i);
        graphics.rgb[static_cast<std::size_t>(i) * 3 + 1] = static_cast<std::uint8_t>(255 - i);
        graphics.rgb[static_cast<std::size_t>(i) * 3 + 2] = 7;
    }
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            graphics.pixels[static_cast<std::size_t>(y * 320 + x)] =
                static_cast<std::uint8_t>(x * 3 + y);
        }
    }
    std::vector<std::uint8_t> frame;
    hosts::MakeVideoFrame(graphics, frame);
    ASSERT_EQ(frame.size(), 640U * 400 * 3);
    for (const auto& [x, y] : {std::pair{0, 0}, {319, 0}, {17, 101}, {319, 199}}) {
        const std::uint8_t index = graphics.pixels[static_cast<std::size_t>(y * 320 + x)];
        for (int d = 0; d < 4; ++d) {  // each pixel is a 2x2 block
            const std::size_t at =
                (static_cast<std::size_t>(2 * y + d / 2) * 640 + 2 * x + d % 2) * 3;
            EXPECT_EQ(frame[at], index) << x << "," << y;
            EXPECT_EQ(frame[at + 1], 255 - index) << x << "," << y;
        }
    }

    // Text mode: the ninth column of each cell is left out, as an 8-dot VGA shows it.
    hosts::IndexedImage text;
    text.width = 720;
    text.height = 400;
    text.pixels.resize(720 * 400);
    for (std::size_t i = 0; i < text.pixels.size(); ++i) text.pixels[i] = (i % 720) % 9 == 8;
    text.rgb[0 * 3 + 1] = 200;  // index 0: green
    text.rgb[1 * 3] = 200;      // index 1: red
    hosts::MakeVideoFrame(text, frame);
    ASSERT_EQ(frame.size(), 640U * 400 * 3);
    for (std::size_t i = 0; i < frame.size(); i += 3) {
        ASSERT_EQ(frame[i], 0) << "pixel " << i / 3;
        ASSERT_EQ(frame[i + 1], 200) << "pixel " << i / 3;
    }
}

TEST(VideoArguments, ContainerCodecsRateAndOutputPath) {
    const auto has = [](const std::vector<std::string>& args, const std::string& what) {
        return std::find(args.begin(), args.end(), what) != args.end();
    };
    const auto mp4 = hosts::FfmpegArguments("/usr/bin/ffmpeg", "-odd:name.mp4");
    EXPECT_EQ(mp4.front(), "/usr/bin/ffmpeg");
    // The output is one argument that ffmpeg takes neither for an option nor for a protocol.
    EXPECT_EQ(mp4.back(), "file:-odd:name.mp4");
    for (const char* expected : {"libx264", "aac", "mp4", "70086/1000", "640x400", "error"}) {
        EXPECT_TRUE(has(mp4, expected)) << expected;
    }
    const auto webm = hosts::FfmpegArguments("ffmpeg", "clip.webm");
    for (const char* expected : {"libvpx-vp9", "libopus", "webm"}) {
        EXPECT_TRUE(has(webm, expected)) << expected;
    }
    EXPECT_FALSE(has(webm, "libx264"));
}

class RecordedRun : public ::testing::Test {
  protected:
    RecordedRun() { folder.CopyBuiltData(); }
    int Run(std::vector<std::string> args) {
        args.insert(args.begin(), {"--headless", "--data", folder.Path().string(), "--seed", "1"});
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        const int status = hosts::RunProgram("zuv-intro", args);
        stdoutText = ::testing::internal::GetCapturedStdout();
        stderrText = ::testing::internal::GetCapturedStderr();
        return status;
    }
    DataFolder folder;
    std::string stdoutText;
    std::string stderrText;
};

TEST_F(RecordedRun, Mp4HoldsH264AtTheRetraceRateAndAacForTheWholeRun) {
    const std::string ffprobe = hosts::FindOnPath("ffprobe", std::getenv("PATH"));
    if (hosts::FindOnPath("ffmpeg", std::getenv("PATH")).empty() || ffprobe.empty()) {
        GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
    }
    const std::filesystem::path video = folder.Path() / "run.mp4";
    // 350 retraces, then the screen as the run left it: 351 frames.
    ASSERT_EQ(Run({"--keys", "", "--max-retraces", "350", "--record", video.string()}), 124)
        << stderrText;
    ASSERT_TRUE(std::filesystem::exists(video));
    std::istringstream streams(testing_support::CommandOutput(
        ffprobe +
        " -v error -count_frames -show_entries "
        "stream=codec_type,codec_name,avg_frame_rate,nb_read_frames,duration "
        "-of csv=p=0 '" +
        video.string() + "'"));
    std::string line;
    std::map<std::string, std::vector<std::string>> found;  // codec type: its fields
    while (std::getline(streams, line)) {
        std::vector<std::string> fields;
        std::istringstream in(line);
        for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
        if (fields.size() >= 5) found[fields[1]] = fields;
    }
    ASSERT_EQ(found.count("video"), 1U) << line;
    ASSERT_EQ(found.count("audio"), 1U) << line;
    // csv order: codec_name, codec_type, avg_frame_rate, duration, nb_read_frames
    const auto& v = found["video"];
    EXPECT_EQ(v[0], "h264");
    EXPECT_EQ(v[2], "35043/500");  // 70.086 frames a second
    EXPECT_EQ(v[4], "351");
    const double seconds = 351 / 70.086;
    EXPECT_NEAR(std::stod(v[3]), seconds, 0.02);
    const auto& a = found["audio"];
    EXPECT_EQ(a[0], "aac");
    EXPECT_NEAR(std::stod(a[3]), seconds, 0.05);
}

TEST_F(RecordedRun, WithoutFfmpegTheRunStopsBeforeTheIntroAndLeavesNoFile) {
    const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    const std::filesystem::path empty = folder.Path() / "bin";
    std::filesystem::create_directories(empty);
    ::setenv("PATH", empty.c_str(), 1);
    const std::filesystem::path video = folder.Path() / "run.mp4";
    const int status = Run({"--keys", "10:Esc", "--record", video.string()});
    ::setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(status, 1);
    EXPECT_NE(stderrText.find("ffmpeg was not found on PATH"), std::string::npos) << stderrText;
    EXPECT_EQ(stdoutText, "");  // the intro never ran: no closing lines
    EXPECT_FALSE(std::filesystem::exists(video));
}

}  // namespace
