// zuv-intro: parses the host options, builds the machine and a host, runs the intro, returns its
// status.
#include <string>
#include <vector>

#include "hosts/run.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return hosts::RunProgram(argc > 0 ? argv[0] : "zuv-intro", args);
}
