// Writes the page's module of the program's tables (web/tables.js).
#include <cstdio>
#include <fstream>

#include "frontends/web/page_tables.h"

// Replaces the file named by its one argument with the generated module, exiting 64 on wrong usage
// and 1 on failure.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: pagetables OUTPUT.js\n");
        return 64;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << hosts::PageTablesModule();
    out.close();
    // Tested after close() has flushed the buffer, so this one check catches a failed open, write
    // or flush.
    if (!out) {
        std::fprintf(stderr, "pagetables: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
