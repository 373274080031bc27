// The program's tables as the page's script reads them (web/tables.js).
#include "frontends/web/page_tables.h"

#include <string_view>

#include "moments/moments.h"
#include "session/host_actions.h"

namespace hosts {

namespace {

// Makes a single-quoted JavaScript literal: it's becomes 'it\'s'. Only the quote and the backslash
// are escaped, so the text must hold no line breaks.
std::string Quoted(std::string_view text) {
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'' || c == '\\') out += '\\';
        out += c;
    }
    return out + "'";
}

// The quotes are part of the result, so callers append it without Quoted. kEither leaves the
// switch and shares the final return with a value outside the enum.
const char* HeldName(Held held) {
    switch (held) {
        case Held::kYes:
            return "'yes'";
        case Held::kNo:
            return "'no'";
        case Held::kEither:
            break;
    }
    return "'either'";
}

}  // namespace

// Unpacks the number the page sends with a key (zuv_page_key). Bits that kModifierBits does not
// list are ignored.
platform::KeyModifiers ModifiersOfBits(int bits) {
    platform::KeyModifiers modifiers;
    // Paired with kModifierBits by position: entry i sets held[i]. Both must keep the same order,
    // and a sixth entry there needs a sixth pointer here, or the loop reads past the end.
    bool* const held[] = {&modifiers.shift, &modifiers.ctrl, &modifiers.alt, &modifiers.capsLock,
                          &modifiers.numLock};
    for (std::size_t i = 0; i < std::size(kModifierBits); ++i) {
        *held[i] = (bits & kModifierBits[i].bit) != 0;
    }
    return modifiers;
}

// The text depends on nothing but the tables, so the same sources give the same bytes, as a test
// for equality needs.
std::string PageTablesModule() {
    std::string text =
        "// The program's own tables for the page's script, written from the program's sources by\n"
        "// tools/tables (src/frontends/web/page_tables.cpp): not to be edited; a native test\n"
        "// keeps it equal to them.\n"
        "\n"
        "// The intro's moments the program reports as its run comes to them "
        "(moments::MomentKind):\n"
        "// {kind, retrace, a, b, text, replayed}: text, a caption's words or a line's; replayed, "
        "come to\n"
        "// unseen by a seek.\n"
        "export const kMomentKind = Object.freeze({ ";
    // Each name gets the enum's own value, the number SendMoment passes as the kind. The names go
    // out unquoted, so each must be a valid JavaScript property name.
    for (int kind = 0; kind < moments::kMomentKinds; ++kind) {
        if (kind > 0) text += ", ";
        text += std::string(moments::KindName(static_cast<moments::MomentKind>(kind))) + ": " +
                std::to_string(kind);
    }
    text +=
        " });\n"
        "\n"
        "// The host's own keys (session/host_actions.h): each action with its keys "
        "(KeyboardEvent\n"
        "// codes), whether Alt and Ctrl are held ('yes', 'no', 'either'; Shift does not matter), "
        "where\n"
        "// it is, its label and its help. They never reach the intro.\n"
        "export const kHostActions = Object.freeze([\n";
    for (const HostActionEntry& entry : HostActions()) {
        text += "  Object.freeze({\n    name: " + Quoted(entry.name) +
                ", keys: " + Quoted(entry.keys) + ", codes: [";
        for (const std::string_view code : entry.codes) {
            if (code.empty()) continue;
            // The text ends in '[' only until a code is written, so skipped empty codes leave no
            // stray comma: A, empty, B gives ['A', 'B'].
            text += (text.back() == '[' ? "" : ", ") + Quoted(code);
        }
        // The sides are bits tested separately, so one action can be in both the window and the
        // page.
        text += "],\n    alt: " + std::string(HeldName(entry.alt)) +
                ", ctrl: " + HeldName(entry.ctrl) +
                ", window: " + ((entry.sides & kWindow) != 0 ? "true" : "false") +
                ", page: " + ((entry.sides & kPage) != 0 ? "true" : "false") +
                ",\n    label: " + Quoted(entry.label) + ",\n    help: " + Quoted(entry.help) +
                ",\n  }),\n";
    }
    text +=
        "]);\n"
        "\n"
        "// The bits of a key's modifiers as the page sends them to the program (zuv_page_key).\n"
        "export const kModifierBits = Object.freeze({ ";
    for (const ModifierBit& bit : kModifierBits) {
        // The opening brace's text ends in a space and each entry in a digit, so the first entry
        // alone gets no comma.
        if (text.back() != ' ') text += ", ";
        text += std::string(bit.name) + ": " + std::to_string(bit.bit);
    }
    text +=
        " });\n"
        "\n"
        "// The folder of the program's files that holds the data files.\n"
        "export const kDataFolder = " +
        Quoted(kPageDataFolder) + ";\n";
    return text;
}

}  // namespace hosts
