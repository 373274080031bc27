// What a run's outputs and saved runs meet on the way: outside text in messages, outputs that name
// one file, saved runs read from pipes and devices, and the saved run written into them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "hosts/options.h"
#include "hosts/printable.h"
#include "hosts/script.h"
#include "support/test_host.h"

namespace {

using testing_support::DataFolder;
using testing_support::ReadText;

TEST(Printable, EscapesWhatWouldActOnATerminalAndKeepsPrintableUtf8) {
    const std::pair<std::string, std::string> cases[] = {
        {"run.keys", "run.keys"},
        {"10:\x1b]2;owned\a\x1b[2J", "10:\\e]2;owned\\x07\\e[2J"},
        {"a\tb\nc\rd", "a\\tb\\nc\\rd"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"del\x7f", "del\\x7F"},
        {"back\\slash", "back\\\\slash"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5"},
        {"c1 \xc2\x9b"
         "2J",
         "c1 \\xC2\\x9B2J"},                                     // U+009B, a terminal's CSI
        {"cut \xc3", "cut \\xC3"},                               // a sequence cut short
        {"lone \x80 byte", "lone \\x80 byte"},                   // a continuation byte alone
        {"over \xc0\xaf", "over \\xC0\\xAF"},                    // an overlong '/'
        {"half \xed\xa0\x80", "half \\xED\\xA0\\x80"},           // a surrogate
        {"past \xf4\x90\x80\x80", "past \\xF4\\x90\\x80\\x80"},  // beyond U+10FFFF
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(hosts::Printable(text), shown) << shown;
}

// Two outputs of one run that name one file, by any way of naming it, are refused before the run;
// so are two that name one pipe. A character device may take several; an input may be an output.
TEST(OutputNames, TwoOutputsOfOneFileAreRefused) {
    DataFolder folder;
    const std::filesystem::path dir = folder.Path();
    const auto at = [&](const char* name) { return (dir / name).string(); };
    std::ofstream(dir / "a.wav") << "a";
    std::filesystem::create_hard_link(dir / "a.wav", dir / "hard.wav");
    std::filesystem::create_symlink(dir / "a.wav", dir / "link.wav");
    std::filesystem::create_symlink("no-such.wav", dir / "dangling.wav");
    std::filesystem::create_directory(dir / "sub");
    std::filesystem::create_directory_symlink(dir / "sub", dir / "sublink");
    std::filesystem::create_directory(dir / "old");
    std::ofstream(dir / "old" / "000100.png") << "x";
    std::ofstream(dir / "t.jsonl") << "x";
    std::filesystem::create_hard_link(dir / "t.jsonl", dir / "old" / "000050.png");
    std::filesystem::create_symlink(dir / "shot.png", dir / "old" / "000070.png");
    ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);
    const bool devices = ::mknod(at("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    const std::string keys = "zuv-keys 1\nseed 1\nlatency 0\nkeys \n";
    std::ofstream(dir / "run.keys") << keys;
    const struct {
        std::vector<std::string> args;
        const char* said;  // empty: taken
    } cases[] = {
        {{"--sound", at("out.wav"), "--save-keys", at("out.wav")}, "--sound"},
        {{"--trace", at("t"), "--save-keys", at("t")}, "--save-keys"},
        {{"--record", at("rec/"), "--save-keys", at("rec/audio.wav")}, "its audio.wav"},
        {{"--record", at("v.mp4"), "--trace", at("v.mp4")}, "--trace"},
        {{"--sound", at("x.png"), "--screenshot", "100:" + at("x.png")}, "--screenshot"},
        {{"--screenshot", "5:" + at("s.png"), "--screenshot-4x3", "6:" + at("s.png")}, "4x3"},
        {{"--screenshot", "5:" + at("s.png"), "--screenshot", "5:" + at("s.png")}, "one file"},
        {{"--sound", at("a.wav"), "--trace", at("link.wav")}, "one file"},
        {{"--sound", at("dangling.wav"), "--trace", at("no-such.wav")}, "one file"},
        {{"--sound", at("a.wav"), "--trace", at("hard.wav")}, "one file"},
        {{"--sound", at("sub/x.wav"), "--trace", at("sublink/x.wav")}, "one file"},
        {{"--sound", at("sub/../x.wav"), "--trace", at("x.wav")}, "one file"},
        {{"--record", at("rec/"), "--screenshot", "100:" + at("rec/000100.png")}, "000100.png"},
        {{"--record", at("rec/"), "--screenshot", "1000000:" + at("rec/1000000.png")}, "rec/"},
        {{"--record", at("old/"), "--trace", at("t.jsonl")}, "its 000050.png"},
        {{"--record", at("old/"), "--screenshot", "3:" + at("shot.png")}, "its 000070.png"},
        {{"--sound", at("fifo"), "--trace", at("fifo")}, "one pipe"},
        // Taken.
        {{"--keys", "@" + at("run.keys"), "--save-keys", at("run.keys")}, ""},
        {{"--record", at("rec/"), "--sound", at("rec/audio.wav")}, ""},
        {{"--record", at("rec/"), "--from", "200", "--screenshot", "100:" + at("rec/000100.png")},
         ""},
        {{"--record", at("rec/"), "--to", "99", "--screenshot", "100:" + at("rec/000100.png")}, ""},
        {{"--record", at("rec/"), "--screenshot", "1:" + at("rec/1.png")}, ""},
        {{"--record", at("rec/"), "--screenshot", "1:" + at("rec/0000001.png")}, ""},
        {{"--record", at("old/"), "--screenshot", "3:" + at("t.png")}, ""},
        {{"--sound", at("null"), "--trace", at("null"), "--save-keys", at("null")}, ""},
        {{"--sound", at("a.wav"), "--trace", at("b.wav"), "--save-keys", at("c.keys")}, ""},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const std::string& arg : c.args) line += arg + " ";
        SCOPED_TRACE(line);
        if (!devices && line.find(at("null")) != std::string::npos) continue;
        std::string error;
        int status = 0;
        const std::optional<hosts::Options> options = hosts::ParseOptions(c.args, error, &status);
        if (*c.said == '\0') {
            EXPECT_TRUE(options) << error;
        } else {
            ASSERT_FALSE(options);
            EXPECT_EQ(status, hosts::kUsageStatus);
            EXPECT_NE(error.find(c.said), std::string::npos) << error;
        }
    }
    // Nothing of it was written.
    EXPECT_FALSE(std::filesystem::exists(dir / "rec"));
    EXPECT_EQ(ReadText(dir / "a.wav"), "a");
    EXPECT_EQ(ReadText(dir / "run.keys"), keys);
}

// The whole of what `path` gives, read on a thread (a pipe's reader).
struct Reader {
    explicit Reader(const std::string& path) : thread([this, path] { text = ReadText(path); }) {}
    ~Reader() {
        if (thread.joinable()) thread.join();
    }
    std::string text;
    std::thread thread;
};

// A saved run from a pipe or a device is read until it ends, for a bounded time: one that does
// not end in time, or gives too much, is refused; so is a folder.
TEST(SavedRunInput, PipesAndDevicesAreReadUntilTheyEndOrTheWaitDoes) {
    DataFolder folder;
    const std::string fifo = (folder.Path() / "fifo").string();
    const std::string run = "zuv-keys 1\nseed 8\nlatency 0\nkeys 10:Esc\n";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string zero = (folder.Path() / "zero").string();
    const bool devices = ::mknod(zero.c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0;
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(::grantpt(terminal), 0);
    ASSERT_EQ(::unlockpt(terminal), 0);
    const std::string pts = ::ptsname(terminal);
    const struct {
        const char* what;
        std::string path;
        int writer;  // into the pipe: 0 none, 1 the run then closed, 2 the run and held open
        int status;  // 0: read
        const char* said;
    } cases[] = {
        {"a pipe nobody writes", fifo, 0, 66, "did not end within 1.2 s"},
        {"a pipe written and closed", fifo, 1, 0, ""},
        {"a pipe written and held open", fifo, 2, 66, "did not end"},
        {"a terminal nobody types into", pts, 0, 66, "did not end"},
        {"a device without end", zero, 0, 64, "larger than a saved run"},
        {"a folder", folder.Path().string(), 0, 66, "Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.path == zero && !devices) continue;  // device nodes are root's to make
        std::thread writer;
        int held = -1;
        if (c.writer != 0) {
            writer = std::thread([&] {
                held = ::open(fifo.c_str(), O_WRONLY);
                ASSERT_EQ(::write(held, run.data(), run.size()), static_cast<ssize_t>(run.size()));
                if (c.writer == 1) ::close(held);
            });
        }
        hosts::SavedRun saved;
        std::string error;
        int status = 0;
        ::testing::internal::CaptureStderr();
        const auto start = std::chrono::steady_clock::now();
        const bool read = hosts::ReadSavedRun(c.path, saved, error, status, 1200);
        const auto took = std::chrono::steady_clock::now() - start;
        const std::string notice = ::testing::internal::GetCapturedStderr();
        if (writer.joinable()) writer.join();
        if (c.writer == 2) ::close(held);
        EXPECT_LT(took, std::chrono::seconds(5));
        if (c.status == 0) {
            EXPECT_TRUE(read) << error;
            EXPECT_EQ(saved.seed, 8U);
            continue;
        }
        EXPECT_FALSE(read);
        EXPECT_EQ(status, c.status);
        EXPECT_NE(error.find(c.said), std::string::npos) << error;
        // What it waited for was said while it waited.
        if (std::string(c.said).starts_with("did not end")) {
            EXPECT_NE(notice.find("waiting for " + c.path + " to end"), std::string::npos)
                << notice;
        }
    }
    ::close(terminal);
}

// The saved run goes into a pipe or a character device as into a shell's redirection, and the
// node stays what it was; a folder, a socket or a block device is refused before the run.
TEST(SavedRunOutput, IsWrittenIntoPipesAndDevicesAndNeverReplacesThem) {
    const struct {
        const char* what;
        mode_t node;  // S_IFIFO, S_IFCHR, S_IFBLK, S_IFDIR, S_IFREG; 0: nothing there
        unsigned major, minor;
        bool opens;        // the target is opened when the run starts
        const char* said;  // empty: written
    } cases[] = {
        {"a pipe", S_IFIFO, 0, 0, true, ""},
        {"the null device's node", S_IFCHR, 1, 3, true, ""},
        {"the full device's node", S_IFCHR, 1, 7, true, "No space left on device"},
        // A block device of a number no driver has: a write that went through would fail anyway.
        {"a block device", S_IFBLK, 240, 0, false, "it is a block device"},
        {"a folder", S_IFDIR, 0, 0, false, "Is a directory"},
        {"a file", S_IFREG, 0, 0, false, ""},
        {"nothing", 0, 0, 0, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DataFolder folder;
        const std::string path = (folder.Path() / "run.keys").string();
        if (c.node == S_IFDIR) {
            std::filesystem::create_directory(path);
        } else if (c.node == S_IFREG) {
            std::ofstream(path) << "old";
        } else if (c.node != 0 &&
                   ::mknod(path.c_str(), c.node | 0666, makedev(c.major, c.minor)) != 0) {
            ASSERT_EQ(errno, EPERM);  // device nodes are root's to make
            continue;
        }
        std::optional<Reader> reader;
        if (c.node == S_IFIFO) reader.emplace(path);
        hosts::SavedRunTarget target;
        std::string error;
        const bool opened = target.Open(path, error);
        const bool written = opened && target.Write("zuv-keys 1\n", error);
        if (reader) {
            reader->thread.join();
            EXPECT_EQ(reader->text, "zuv-keys 1\n");
        }
        struct stat after {};
        ASSERT_EQ(::lstat(path.c_str(), &after), 0);
        if (c.node != 0) {
            EXPECT_EQ(after.st_mode & S_IFMT, c.node);
        }
        if (*c.said == '\0') {
            EXPECT_TRUE(written) << error;
            if (c.node == S_IFREG || c.node == 0) {
                EXPECT_EQ(ReadText(path), "zuv-keys 1\n");
            }
        } else {
            EXPECT_EQ(opened, c.opens) << error;
            EXPECT_FALSE(written);
            EXPECT_NE(error.find(c.said), std::string::npos) << error;
        }
    }
    // Into a socket's node (anyone may make one).
    DataFolder folder;
    const std::string path = (folder.Path() / "socket").string();
    ASSERT_EQ(::mknod(path.c_str(), S_IFSOCK | 0666, 0), 0);
    hosts::SavedRunTarget target;
    std::string error;
    EXPECT_FALSE(target.Open(path, error));
    EXPECT_NE(error.find("it is a socket"), std::string::npos) << error;
}

// The emergency finisher's write never waits for a pipe's reader that does not read: the pipe
// takes what fits, the rest is dropped, and it comes back at once.
TEST(SavedRunOutput, AnUrgentWriteIntoAFullPipeDoesNotWait) {
    DataFolder folder;
    const std::string fifo = (folder.Path() / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A reader that holds the pipe open and reads nothing.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    hosts::SavedRunTarget target;
    std::string error;
    ASSERT_TRUE(target.Open(fifo, error)) << error;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(target.Write(std::string(4 << 20, 'k'), error, true));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_NE(error.find("cannot write " + fifo), std::string::npos) << error;
    // The run's own write after it writes nothing more.
    EXPECT_TRUE(target.Write("late", error));
    ::close(reader);
}

}  // namespace
