// Outside text (an option's value, a path, a line of a file) as a message may show it on a
// terminal: controls and bytes that are not UTF-8 escaped, so that they cannot act on it.
#pragma once

#include <string>
#include <string_view>

namespace hosts {

// `text` with every C0 control, DEL and C1 control written as an escape (\e for ESC, \t, \n,
// \r, else \xNN), every byte that is not part of valid UTF-8 as \xNN and a backslash as \\;
// printable UTF-8 is kept as it is.
std::string Printable(std::string_view text);

}  // namespace hosts
