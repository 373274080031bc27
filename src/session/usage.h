// What the program says of its options and of the host's own keys: --help's text, README's
// tables (Markdown) and the manual page zuv-intro.6 (mdoc: the prose of packaging/zuv-intro.6.in,
// its OPTIONS section and its list of keys written from the tables).
#pragma once

#include <string>

namespace hosts {

std::string UsageText();
std::string OptionsMarkdown();
std::string HostActionsMarkdown();
std::string ManPage();

}  // namespace hosts
