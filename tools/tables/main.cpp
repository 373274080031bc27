// Writes what the program's tables give a file of its own: the manual page (zuv-intro.6, mdoc: its
// prose with its keys and options) or the page's module of them (web/tables.js).
#include <cstdio>
#include <fstream>
#include <string_view>

#include "frontends/web/page_tables.h"
#include "session/usage.h"

int main(int argc, char** argv) {
    const std::string_view what = argc == 3 ? argv[1] : "";
    if (what != "man" && what != "page") {
        std::fprintf(stderr, "usage: tables man OUTPUT.6 | tables page OUTPUT.js\n");
        return 64;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << (what == "man" ? hosts::ManPage() : hosts::PageTablesModule());
    out.close();
    if (!out) {
        std::fprintf(stderr, "tables: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
