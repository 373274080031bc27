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
int RunProgram(const std::string& args, const std::string& redirections = "") {
    const std::string command = "unset DISPLAY WAYLAND_DISPLAY; exec " + redirections + " " +
                                Quoted(ZUV_PROGRAM) + " --data " + Quoted(ZUV_DATA_DIR) + " " +
                                args;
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

}  // namespace
