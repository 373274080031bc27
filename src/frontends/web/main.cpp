// zuv-page: the intro's program on a web page (web/zuv.js calls main with the command line's
// options, and the page's data files in /data).
#include <string>
#include <vector>

#include "frontends/web/page.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return hosts::RunPageProgram(args);
}
