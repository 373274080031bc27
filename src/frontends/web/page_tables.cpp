// The program's tables as the page's script reads them (web/tables.js).
#include "frontends/web/page_tables.h"

#include "moments/moments.h"

namespace hosts {

std::string PageTablesModule() {
    std::string text =
        "// The program's own tables for the page's script, written from the program's sources by\n"
        "// tools/pagetables (src/frontends/web/page_tables.cpp): not to be edited; a native test\n"
        "// keeps it equal to them.\n"
        "\n"
        "// The intro's moments the program reports as its run comes to them "
        "(moments::MomentKind):\n"
        "// {kind, retrace, a, b}.\n"
        "export const kMomentKind = Object.freeze({ ";
    for (int kind = 0; kind < moments::kMomentKinds; ++kind) {
        if (kind > 0) text += ", ";
        text += std::string(moments::KindName(static_cast<moments::MomentKind>(kind))) + ": " +
                std::to_string(kind);
    }
    text += " });\n";
    return text;
}

}  // namespace hosts
