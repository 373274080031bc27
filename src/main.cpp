// zuv-intro: parses the host options, builds the machine and a host, runs the intro, returns its
// status.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "frontends/program.h"
#include "system/signals.h"
#if ZUV_HAVE_WINDOW
#include "frontends/window/window.h"
#endif

namespace {

// A program started with a standard stream closed would hand that number to the next file it
// opens (the signal watchdog's pipe, a recording), and then write its console text or messages
// into it: each closed one of 0-2 is /dev/null instead.
void OpenClosedStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // open takes the lowest free number: this one, the lower ones being open by now.
        const int opened = ::open("/dev/null", O_RDWR);
        if (opened != fd && opened >= 0) ::close(opened);
    }
}

}  // namespace

int main(int argc, char** argv) {
    OpenClosedStandardStreams();
    std::vector<std::string> args(argv + 1, argv + argc);
    const std::string program = argc > 0 ? argv[0] : "zuv-intro";
#if ZUV_HAVE_WINDOW
    return hosts::EndProgram(hosts::RunProgram(program, args, &hosts::RunInWindow));
#else
    return hosts::EndProgram(hosts::RunProgram(program, args));
#endif
}
