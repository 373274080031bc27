// What the program says of its options: --help's text, README's table of options (Markdown) and
// the manual page zuv-intro.6 (mdoc: the prose of packaging/zuv-intro.6.in, its OPTIONS section
// written from the table of options).
#pragma once

#include <string>

namespace hosts {

std::string UsageText();
std::string OptionsMarkdown();
std::string ManPage();

}  // namespace hosts
