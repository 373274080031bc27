// The built program's files and streams when the world around it is hostile: closed standard
// streams, full disks and file-size limits, shared targets, planted links, a planted video module.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/test_host.h"

namespace {

using testing_support::DataFolder;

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

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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
