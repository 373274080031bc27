// Writes the program's manual page (zuv-intro.6, mdoc): its prose, and its options from the table.
#include <cstdio>
#include <fstream>

#include "session/usage.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: manpage OUTPUT.6\n");
        return 64;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << hosts::ManPage();
    out.close();
    if (!out) {
        std::fprintf(stderr, "manpage: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
