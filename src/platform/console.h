// Console text output: colour, write, write line, at the cursor of whichever video mode is active.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

void TextColor(std::uint8_t colour);  // foreground only
void Write(std::string_view text);
void WriteLn(std::string_view text);

// Writes without looking at the break flag: the run-time error line and "^C" come this way.
void WriteRaw(std::string_view text);

}  // namespace platform
