// zuv-intro: parses the host options, builds the machine and a host, runs the intro, returns its
// status.
#include <string>
#include <vector>

#include "hosts/run.h"
#if ZUV_HAVE_WINDOW
#include "hosts/window/window.h"
#endif

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    const std::string program = argc > 0 ? argv[0] : "zuv-intro";
#if ZUV_HAVE_WINDOW
    return hosts::RunProgram(program, args, &hosts::RunInWindow);
#else
    return hosts::RunProgram(program, args);
#endif
}
