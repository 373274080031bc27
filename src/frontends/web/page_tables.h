// The program's tables as the page's script reads them: web/tables.js, an ES module written from
// them (tools/pagetables), never retyped.
#pragma once

#include <string>

namespace hosts {

// The text of web/tables.js.
std::string PageTablesModule();

}  // namespace hosts
