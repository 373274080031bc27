// The built program's files and streams when the world around it is hostile: closed standard
// streams, full disks and file-size limits, shared targets, planted links, device nodes and pipes,
// outputs of one name, a recording over an earlier one, outside text with controls, a planted
// video module.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/test_host.h"

namespace {

using testing_support::DataFolder;
using testing_support::ReadBytes;
using testing_support::ReadText;

std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The program with `args` and no display, through sh with `redirections` before it (exec n<&-
// closes a stream); its exit status.
int RunProgram(const std::string& args, const std::string& redirections = "",
               const std::string& program = ZUV_PROGRAM) {
    const std::string command = "unset DISPLAY WAYLAND_DISPLAY; exec " + redirections + " " +
                                Quoted(program) + " --data " + Quoted(ZUV_DATA_DIR) + " " + args;
    const int status = std::system(("sh -c " + Quoted(command)).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Started with standard streams closed, the program writes where they would have gone as into
// nothing, and its run ends as it would have (not as if a signal had come through them): the
// notice that there is no display on stderr, and a run long enough for the watchdog to have
// ended it had the notice gone into its pipe.
TEST(ProgramStreams, ClosedStandardStreamsAreNothingToWriteInto) {
    DataFolder folder;
    const std::string err = (folder.Path() / "err.txt").string();
    const struct {
        const char* redirections;
        bool errSaid;  // stderr still reaches err.txt
    } cases[] = {
        {"0<&- 1>&-", true},
        {"0<&- 2>&-", false},
        {"1>&- 2>&-", false},
        {"0<&- 1>&- 2>&-", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.redirections);
        std::filesystem::remove(err);
        const std::string redirections =
            std::string(c.errSaid ? "2>" + Quoted(err) + " " : "") + c.redirections;
        EXPECT_EQ(RunProgram("--seed 1 --keys '' --max-retraces 30000", redirections), 124);
        if (c.errSaid) {
            EXPECT_EQ(ReadText(err),
                      "zuv-intro: no display (DISPLAY, WAYLAND_DISPLAY); running headless\n"
                      "zuv-intro: stopped after 30000 retraces (--max-retraces)\n");
        }
    }
}

// A file that cannot be written to the end (a file-size limit: EFBIG, not the signal's end; a full
// disk) is said with its name and the cause; the other files are completed, and the run ends
// with 1.
TEST(ProgramFiles, AFileThatCannotBeWrittenIsSaidByNameAndCause) {
    DataFolder folder;
    const std::string dir = folder.Path().string();
    std::filesystem::create_symlink("/dev/full", folder.Path() / "full.wav");
    std::filesystem::create_symlink("/dev/full", folder.Path() / "full.trace");
    std::filesystem::create_directories(folder.Path() / "blocked" / "000004.png");
    const struct {
        std::string args;
        int limitBlocks;    // ulimit -f (512-byte blocks); -1: none
        std::string said;   // in the messages
        std::string whole;  // a file the run completes all the same
    } cases[] = {
        {"--record " + dir + "/a.mp4 --trace " + dir + "/t1", 400,
         "recording " + dir + "/a.mp4 failed: writing the file: File too large", ""},
        {"--record " + dir + "/frames/", 400, dir + "/frames/", ""},
        {"--record " + dir + "/blocked/", -1,
         "cannot write " + dir + "/blocked/000004.png: Is a directory", dir + "/blocked/audio.wav"},
        {"--sound " + dir + "/a.wav", 400, "cannot write " + dir + "/a.wav: File too large",
         dir + "/a.wav"},
        {"--trace " + dir + "/t.jsonl", 20, "cannot write " + dir + "/t.jsonl: File too large", ""},
        {"--save-keys " + dir + "/run.keys", 0, "cannot write " + dir + "/run.keys: File too large",
         ""},
        {"--sound " + dir + "/full.wav", -1,
         "cannot write " + dir + "/full.wav: No space left on device", ""},
        {"--trace " + dir + "/full.trace --sound " + dir + "/c.wav", -1,
         "cannot write " + dir + "/full.trace: No space left on device", dir + "/c.wav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const std::string err = (folder.Path() / "err.txt").string();
        const std::string limit =
            c.limitBlocks >= 0 ? "ulimit -f " + std::to_string(c.limitBlocks) + "; " : "";
        // The messages and the status through a pipe, which no file-size limit holds back.
        const std::string command = "(" + limit + Quoted(ZUV_PROGRAM) + " --headless --data " +
                                    Quoted(ZUV_DATA_DIR) + " --seed 1 --keys auto " + c.args +
                                    " >/dev/null; echo \"status $?\" >&2) 2>&1 | cat >" +
                                    Quoted(err);
        ASSERT_EQ(std::system(("sh -c " + Quoted(command)).c_str()), 0);
        const std::string said = ReadText(err);
        EXPECT_NE(said.find("status 1\n"), std::string::npos) << said;  // 153: SIGXFSZ's end
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        if (!c.whole.empty()) {
            // A WAV whose header counts what it holds.
            const std::vector<std::uint8_t> wav = ReadBytes(c.whole);
            ASSERT_GT(wav.size(), 44U);
            const std::uint32_t data = wav[40] | wav[41] << 8 | wav[42] << 16 | wav[43] << 24;
            EXPECT_EQ(data, wav.size() - 44);
        }
    }
}

// A started run of the program, its stderr in a file.
struct Started {
    pid_t pid = -1;
    std::string err;
    int Wait() const {
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
};

Started Start(const DataFolder& folder, const std::string& name, const std::string& args) {
    Started started;
    started.err = (folder.Path() / (name + ".err")).string();
    const std::string command = "exec " + Quoted(ZUV_PROGRAM) + " --headless --data " +
                                Quoted(ZUV_DATA_DIR) + " " + args + " >/dev/null 2>" +
                                Quoted(started.err);
    started.pid = ::fork();
    if (started.pid == 0) {
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return started;
}

// Two runs writing one file: the second is refused before it writes anything, and the first
// completes its file.
TEST(ProgramFiles, ASecondRunIsRefusedTheFileTheFirstWrites) {
    for (const char* option : {"--record", "--sound", "--trace"}) {
        const std::string name = std::string(option) == "--record"  ? "shared.mp4"
                                 : std::string(option) == "--sound" ? "shared.wav"
                                                                    : "shared.jsonl";
        SCOPED_TRACE(name);
        DataFolder folder;
        const std::string target = (folder.Path() / name).string();
        const std::string args = "--seed 1 --keys '' --max-retraces 2000000 " +
                                 std::string(option) + " " + Quoted(target);
        const Started first = Start(folder, "first", args);
        // Until the first has its file open (and locked: before it writes anything).
        for (int i = 0; i < 500 && !std::filesystem::exists(target); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const Started second = Start(folder, "second", args);
        EXPECT_EQ(second.Wait(), 1);
        EXPECT_NE(ReadText(second.err).find(target + ": another program"), std::string::npos)
            << ReadText(second.err);
        ::kill(first.pid, SIGTERM);
        EXPECT_EQ(first.Wait(), 143) << ReadText(first.err);
        EXPECT_GT(std::filesystem::file_size(target), 1000U);
    }
}

// A link at the target in a folder shared with others (sticky and writable by all, as /tmp) is
// followed only when it is this user's or the folder owner's, as the kernel's protected_symlinks
// rule has it; elsewhere links are followed as ever.
TEST(ProgramFiles, ALinkAnotherUserPlantedInASharedFolderIsNotFollowed) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a link another user owns";
    const struct {
        bool shared;      // the folder is sticky and writable by all
        uid_t linkOwner;  // 0: this user (root)
        bool followed;
    } cases[] = {
        {true, 4321, false},
        {true, 0, true},
        {false, 4321, true},
    };
    for (const char* option : {"--sound", "--trace", "--record"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(option) + (c.shared ? " shared" : " own") +
                         " folder, link of " + std::to_string(c.linkOwner));
            DataFolder folder;
            const std::filesystem::path victim = folder.Path() / "victim.txt";
            std::ofstream(victim) << "precious";
            const std::filesystem::path shared = folder.Path() / "shared";
            std::filesystem::create_directory(shared);
            ::chown(shared.c_str(), 1234, 1234);  // the folder is someone else's
            ::chmod(shared.c_str(), c.shared ? 01777 : 0755);
            const std::filesystem::path link =
                shared / (std::string(option) == "--record" ? "x.mp4" : "x.out");
            std::filesystem::create_symlink(victim, link);
            ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
            const std::string err = (folder.Path() / "err.txt").string();
            const int status = RunProgram("--headless --seed 1 --keys '' --max-retraces 3 " +
                                              std::string(option) + " " + Quoted(link.string()),
                                          ">/dev/null 2>" + Quoted(err));
            if (c.followed) {
                EXPECT_EQ(status, 124) << ReadText(err);
                EXPECT_NE(ReadText(victim.string()), "precious");
            } else {
                EXPECT_EQ(status, 1);
                EXPECT_NE(ReadText(err).find(link.string() + ": it is a link another user made"),
                          std::string::npos)
                    << ReadText(err);
                EXPECT_EQ(ReadText(victim.string()), "precious");
            }
        }
    }
}

// A recording into a folder that holds an earlier one replaces its files (made anew, not emptied
// in place: emptying makes ext4 write the old file out) and leaves everything else as it is: a
// link is still written through, a file with another name is written in place, a file this run
// does not make stays, and nothing else appears.
TEST(ProgramFiles, ARecordingOverAnEarlierOneReplacesOnlyItsRegularFiles) {
    DataFolder folder;
    const std::filesystem::path fresh = folder.Path() / "fresh";
    const std::filesystem::path out = folder.Path() / "out";
    const auto record = [](const std::filesystem::path& into) {
        return RunProgram("--headless --seed 1 --keys '' --max-retraces 5 --record " +
                              Quoted(into.string() + "/"),
                          ">/dev/null 2>/dev/null");
    };
    ASSERT_EQ(record(fresh), 124);
    std::filesystem::create_directories(out);
    const auto old = [](const std::filesystem::path& path) { std::ofstream(path) << "old"; };
    old(out / "000001.png");
    old(folder.Path() / "linked.png");
    std::filesystem::create_symlink(folder.Path() / "linked.png", out / "000002.png");
    old(folder.Path() / "twin.png");
    std::filesystem::create_hard_link(folder.Path() / "twin.png", out / "000003.png");
    old(out / "000009.png");
    // Held open, the earlier file shows what became of it.
    const int earlier = ::open((out / "000001.png").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(earlier, 0);

    ASSERT_EQ(record(out), 124);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(out)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"000001.png", "000002.png", "000003.png", "000004.png",
                                        "000005.png", "000006.png", "000009.png", "audio.wav"}));
    for (int n = 1; n <= 6; ++n) {
        const std::string name = "00000" + std::to_string(n) + ".png";
        EXPECT_EQ(ReadBytes(out / name), ReadBytes(fresh / name)) << name;
    }
    struct stat replaced {};
    ASSERT_EQ(::fstat(earlier, &replaced), 0);
    EXPECT_EQ(replaced.st_nlink, 0U) << "written in place";
    char held[8] = {};
    EXPECT_EQ(::pread(earlier, held, sizeof held, 0), 3) << "emptied";
    ::close(earlier);
    EXPECT_TRUE(std::filesystem::is_symlink(out / "000002.png"));
    EXPECT_EQ(ReadBytes(folder.Path() / "linked.png"), ReadBytes(fresh / "000002.png"));
    EXPECT_EQ(ReadBytes(folder.Path() / "twin.png"), ReadBytes(fresh / "000003.png"));
    EXPECT_EQ(ReadText(out / "000009.png"), "old");
}

// A link on the way to a target, not only the one named, is followed only as the kernel's
// protected_symlinks rule would follow it: our own link to another user's link in a folder shared
// with others is not followed, whichever output it is.
TEST(ProgramFiles, EveryLinkOnTheWayIsFollowedOnlyAsTheKernelWould) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a link another user owns";
    constexpr uid_t kOther = 4321;
    constexpr uid_t kFolderOwner = 1234;
    const struct {
        const char* what;
        bool namedShared;  // the link named lies in the shared folder (else in the test's own)
        uid_t nextOwner;   // the owner of the link it leads to, in the shared folder
        bool followed;
    } cases[] = {
        {"ours in a shared folder to another user's there", true, kOther, false},
        {"ours in our folder to another user's in a shared one", false, kOther, false},
        {"ours to ours in a shared folder", true, 0, true},
        {"ours to the shared folder owner's", true, kFolderOwner, true},
    };
    for (const char* option : {"--sound", "--trace", "--save-keys", "--screenshot"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(option) + ": " + c.what);
            DataFolder folder;
            const std::filesystem::path victim = folder.Path() / "victim.png";
            std::ofstream(victim) << "precious";
            const std::filesystem::path shared = folder.Path() / "shared";
            std::filesystem::create_directory(shared);
            ::chown(shared.c_str(), kFolderOwner, kFolderOwner);
            ::chmod(shared.c_str(), 01777);
            const std::filesystem::path next = shared / "next.png";
            std::filesystem::create_symlink(victim, next);
            ASSERT_EQ(::lchown(next.c_str(), c.nextOwner, c.nextOwner), 0);
            const std::filesystem::path named = (c.namedShared ? shared : folder.Path()) / "x.png";
            std::filesystem::create_symlink(next, named);
            const std::string target =
                std::string(option) == "--screenshot" ? "0:" + named.string() : named.string();
            const std::string err = (folder.Path() / "err.txt").string();
            const int status = RunProgram("--headless --seed 1 --keys '' --max-retraces 3 " +
                                              std::string(option) + " " + Quoted(target),
                                          ">/dev/null 2>" + Quoted(err));
            if (c.followed) {
                EXPECT_EQ(status, 124) << ReadText(err);
                EXPECT_NE(ReadText(victim), "precious");
                EXPECT_TRUE(std::filesystem::is_symlink(named));
            } else {
                EXPECT_EQ(status, 1);
                EXPECT_NE(ReadText(err).find(named.string() + ": it leads to " + next.string() +
                                             ", a link another user made"),
                          std::string::npos)
                    << ReadText(err);
                EXPECT_EQ(ReadText(victim), "precious");
            }
        }
    }
}

// The saved run goes into a pipe or a character device (/dev/stdout, a terminal) as a shell's
// redirection would, and the node stays what it was; what can hold no saved run (a folder, a
// socket) stops the run before anything is written.
TEST(ProgramFiles, TheSavedRunGoesIntoPipesAndDevicesAndNeverReplacesThem) {
    const std::string run = "zuv-keys 1\nseed 1\nlatency 0\nkeys 10:Esc,20:Esc\n";
    const struct {
        const char* what;
        mode_t node;
        int status;
        const char* said;
    } cases[] = {
        {"the null device's node", S_IFCHR, 0, ""},
        {"a pipe with a reader", S_IFIFO, 0, ""},
        {"a folder", S_IFDIR, 1, "run.keys: Is a directory"},
        {"a socket's node", S_IFSOCK, 1, "run.keys: it is a socket"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DataFolder folder;
        const std::filesystem::path node = folder.Path() / "run.keys";
        if (c.node == S_IFDIR) {
            std::filesystem::create_directory(node);
        } else if (::mknod(node.c_str(), c.node | 0666, c.node == S_IFCHR ? makedev(1, 3) : 0) !=
                   0) {
            ASSERT_EQ(errno, EPERM);  // device nodes are root's to make
            continue;
        }
        std::string piped;
        std::thread reader;
        if (c.node == S_IFIFO) reader = std::thread([&] { piped = ReadText(node); });
        const std::filesystem::path trace = folder.Path() / "t.jsonl";
        const std::string err = (folder.Path() / "err.txt").string();
        EXPECT_EQ(RunProgram("--headless --seed 1 --keys 10:Esc,20:Esc --trace " +
                                 Quoted(trace.string()) + " --save-keys " + Quoted(node.string()),
                             ">/dev/null 2>" + Quoted(err)),
                  c.status)
            << ReadText(err);
        if (reader.joinable()) reader.join();
        struct stat after {};
        ASSERT_EQ(::lstat(node.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & S_IFMT, c.node);
        if (c.node == S_IFIFO) {
            EXPECT_EQ(piped, run);
        }
        if (c.status != 0) {
            EXPECT_NE(ReadText(err).find(c.said), std::string::npos) << ReadText(err);
            EXPECT_FALSE(std::filesystem::exists(trace));
        }
    }
    // Standard output, a pipe here, takes it after the console's text, through a link of our own
    // as /dev/stdout is one (never the system's: a program that replaced it would replace it).
    DataFolder folder;
    const std::filesystem::path stdoutLink = folder.Path() / "stdout";
    std::filesystem::create_symlink("/proc/self/fd/1", stdoutLink);
    const std::string out = (folder.Path() / "out.txt").string();
    const std::string command = "unset DISPLAY WAYLAND_DISPLAY; " + Quoted(ZUV_PROGRAM) +
                                " --data " + Quoted(ZUV_DATA_DIR) +
                                " --headless --seed 1 --keys 10:Esc,20:Esc --save-keys " +
                                Quoted(stdoutLink.string()) + " | cat >" + Quoted(out);
    ASSERT_EQ(std::system(("sh -c " + Quoted(command)).c_str()), 0);
    EXPECT_TRUE(ReadText(out).ends_with(run)) << ReadText(out);
    EXPECT_TRUE(std::filesystem::is_symlink(stdoutLink));
}

// Two outputs that name one file stop the run before it starts, and nothing is written.
TEST(ProgramFiles, TwoOutputsOfOneFileStopTheRunBeforeItStarts) {
    DataFolder folder;
    const std::string out = (folder.Path() / "out.wav").string();
    const std::string err = (folder.Path() / "err.txt").string();
    EXPECT_EQ(RunProgram("--headless --seed 1 --keys 10:Esc --sound " + Quoted(out) +
                             " --save-keys " + Quoted(out),
                         ">/dev/null 2>" + Quoted(err)),
              64);
    EXPECT_NE(ReadText(err).find("--sound " + out + " and --save-keys " + out + " name one file"),
              std::string::npos)
        << ReadText(err);
    EXPECT_FALSE(std::filesystem::exists(out));
}

// A saved run from a pipe is read until its writer closes it (standard input is a real use); one
// that nobody writes is given up after a while, said, with 66.
TEST(ProgramInput, ASavedRunFromAPipeIsReadUntilItEndsForABoundedTime) {
    DataFolder folder;
    const std::string err = (folder.Path() / "err.txt").string();
    EXPECT_EQ(
        RunProgram(
            "--headless --keys @/dev/stdin",
            "2>" + Quoted(err) +
                " >/dev/null <<EOF\nzuv-keys 1\nseed 1\nlatency 0\nkeys 10:Esc,20:Esc\nEOF\n"),
        0)
        << ReadText(err);
    const std::string fifo = (folder.Path() / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(RunProgram("--headless --keys @" + Quoted(fifo), ">/dev/null 2>" + Quoted(err)), 66);
    EXPECT_NE(ReadText(err).find("waiting for " + fifo + " to end"), std::string::npos)
        << ReadText(err);
    EXPECT_NE(ReadText(err).find(fifo + ": it did not end within 10 s"), std::string::npos)
        << ReadText(err);
}

// Outside text in a message (an option's value, a path, a saved run's line) is shown with its
// controls escaped: nothing of it reaches the terminal as a control.
TEST(ProgramMessages, OutsideTextIsShownWithItsControlsEscaped) {
    DataFolder folder;
    const std::string evil = "\x1b]2;owned\a\x1b[2J";
    const std::string shown = "\\e]2;owned\\x07\\e[2J";
    const std::filesystem::path keys = folder.Path() / "evil.keys";
    std::ofstream(keys) << "zuv-keys 1\nseed 1\nlatency 0\nkeys 10:" + evil + "\n";
    const struct {
        std::string args;
        int status;
    } cases[] = {
        {"--keys @" + Quoted(keys.string()), 64},
        {"--keys " + Quoted("10:" + evil), 64},
        {"--seed " + Quoted(evil), 64},
        {Quoted("--" + evil), 64},
        {"--data " + Quoted(evil), 66},
        {"--keys '' --sound " + Quoted((folder.Path() / evil / "a.wav").string()), 1},
        {"--keys '' --screenshot " + Quoted("0:" + evil + "/a.png"), 1},
        {"--keys '' --max-retraces 2 --screenshot " + Quoted("5:" + evil + ".png"), 124},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const std::string err = (folder.Path() / "err.txt").string();
        EXPECT_EQ(RunProgram("--headless " + c.args, ">/dev/null 2>" + Quoted(err)), c.status);
        const std::string said = ReadText(err);
        EXPECT_NE(said.find(shown), std::string::npos) << said;
        EXPECT_EQ(said.find_first_of(std::string("\x1b\a", 2)), std::string::npos) << said;
    }
}

// The video module comes from beside the program or from where it is installed from there
// (../lib/zuv-intro/), never from the folder it was built in: a copy of the program elsewhere
// does not load the module of its build.
TEST(ProgramModule, TheVideoModuleComesOnlyFromBesideTheProgram) {
    const std::filesystem::path built = std::filesystem::path(ZUV_PROGRAM).parent_path();
    ASSERT_TRUE(std::filesystem::exists(built / "libzuv-video.so"));
    const struct {
        const char* module;  // where a module is, under the copy's folder; "": none
        int status;
    } cases[] = {{"", 1}, {"bin/libzuv-video.so", 124}, {"lib/zuv-intro/libzuv-video.so", 124}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.module);
        DataFolder folder;
        std::filesystem::create_directories(folder.Path() / "bin");
        const std::filesystem::path program = folder.Path() / "bin" / "zuv-intro";
        std::filesystem::copy_file(ZUV_PROGRAM, program);
        if (*c.module != '\0') {
            std::filesystem::create_directories((folder.Path() / c.module).parent_path());
            std::filesystem::copy_file(built / "libzuv-video.so", folder.Path() / c.module);
        }
        const std::string err = (folder.Path() / "err.txt").string();
        EXPECT_EQ(RunProgram("--headless --keys '' --max-retraces 2 --record " +
                                 Quoted((folder.Path() / "a.mp4").string()),
                             ">/dev/null 2>" + Quoted(err), program.string()),
                  c.status)
            << ReadText(err);
        if (c.status == 1) {
            EXPECT_NE(ReadText(err).find("cannot record videos: no libzuv-video.so beside the "
                                         "program"),
                      std::string::npos)
                << ReadText(err);
        }
    }
}

}  // namespace
