// What messages show of outside text: controls escaped, printable UTF-8 kept.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "hosts/printable.h"

namespace {

TEST(Printable, EscapesWhatWouldActOnATerminalAndKeepsPrintableUtf8) {
    const std::pair<std::string, std::string> cases[] = {
        {"run.keys", "run.keys"},
        {"10:\x1b]2;owned\a\x1b[2J", "10:\\e]2;owned\\x07\\e[2J"},
        {"a\tb\nc\rd", "a\\tb\\nc\\rd"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"del\x7f", "del\\x7F"},
        {"back\\slash", "back\\\\slash"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5"},
        {"c1 \xc2\x9b"
         "2J",
         "c1 \\xC2\\x9B2J"},                                     // U+009B, a terminal's CSI
        {"cut \xc3", "cut \\xC3"},                               // a sequence cut short
        {"lone \x80 byte", "lone \\x80 byte"},                   // a continuation byte alone
        {"over \xc0\xaf", "over \\xC0\\xAF"},                    // an overlong '/'
        {"half \xed\xa0\x80", "half \\xED\\xA0\\x80"},           // a surrogate
        {"past \xf4\x90\x80\x80", "past \\xF4\\x90\\x80\\x80"},  // beyond U+10FFFF
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(hosts::Printable(text), shown) << shown;
}

}  // namespace
