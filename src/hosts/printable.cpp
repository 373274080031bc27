// Outside text made safe to show in a message.
#include "hosts/printable.h"

#include <cstdint>
#include <cstdio>

namespace hosts {

namespace {

void PutByte(std::string& out, unsigned char byte) {
    char escape[5];
    std::snprintf(escape, sizeof escape, "\\x%02X", byte);
    out += escape;
}

// The length of the valid UTF-8 sequence at the start of `text` (shortest form, no surrogates,
// at most U+10FFFF) and its code point; 0 when it is not one.
std::size_t Utf8Sequence(std::string_view text, std::uint32_t& code) {
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    std::uint32_t low = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1FU, low = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0FU, low = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07U, low = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0U) != 0x80U) return 0;
        code = code << 6 | (next & 0x3FU);
    }
    if (code < low || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

std::string Printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const auto byte = static_cast<unsigned char>(text[0]);
        if (byte >= 0x20 && byte < 0x7F) {
            if (byte == '\\') out += '\\';
            out += static_cast<char>(byte);
            text.remove_prefix(1);
            continue;
        }
        std::uint32_t code = 0;
        const std::size_t length = byte >= 0x80 ? Utf8Sequence(text, code) : 0;
        // C1 controls (U+0080-U+009F) act on some terminals as ESC sequences do.
        if (length > 0 && code >= 0xA0) {
            out.append(text.substr(0, length));
            text.remove_prefix(length);
            continue;
        }
        const std::size_t escaped = length > 0 ? length : 1;
        for (std::size_t i = 0; i < escaped; ++i) {
            const auto each = static_cast<unsigned char>(text[i]);
            if (each == 0x1B) {
                out += "\\e";
            } else if (each == '\t') {
                out += "\\t";
            } else if (each == '\n') {
                out += "\\n";
            } else if (each == '\r') {
                out += "\\r";
            } else {
                PutByte(out, each);
            }
        }
        text.remove_prefix(escaped);
    }
    return out;
}

}  // namespace hosts
