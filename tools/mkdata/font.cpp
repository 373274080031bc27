// Reading the glyph art and shading it into the caption font's cells: gradient, outline, highlight.
#include "font.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <system_error>

namespace mkdata {

namespace {

// Far more than the art of 40 glyphs; anything bigger is not a glyph file and is not read whole.
constexpr std::uintmax_t kMaxSourceBytes = 1U << 20;

constexpr char kFace = '#';
constexpr char kEmpty = '.';
constexpr std::string_view kGlyphKeyword = "glyph ";

// The rows of the cell where the highlight may fall: the face's first three, as thick as the
// glyphs' top strokes.
constexpr int kHighlightRows = 3;

using Art = std::array<std::array<bool, kFontArtWidth>, kFontArtHeight>;

struct Glyph {
    Art face{};
    int line = 0;  // of its "glyph C" line, for the messages about repeats
};

class Source {
  public:
    explicit Source(const std::string& name) : name_(name) {}

    [[noreturn]] void Fail(int line, const std::string& what) const {
        throw std::runtime_error(name_ + ":" + std::to_string(line) + ": " + what);
    }
    [[noreturn]] void Fail(const std::string& what) const {
        throw std::runtime_error(name_ + ": " + what);
    }

  private:
    std::string name_;
};

// A character as a message can show it: control and non-ASCII bytes as \xNN.
std::string Shown(char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) return std::string("'") + c + "'";
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02X", byte);
    return hex;
}

// A piece of a line as a message can show it, cut short and with odd bytes spelled out.
std::string ShownText(std::string_view text) {
    constexpr std::size_t kMaxShown = 40;
    std::string shown;
    for (char c : text.substr(0, kMaxShown)) {
        const std::string one = Shown(c);
        shown += one.size() == 3 ? one.substr(1, 1) : one;  // 'x' -> x, \xNN stays
    }
    if (text.size() > kMaxShown) shown += "...";
    return shown;
}

// Lines split at '\n', with a trailing '\r' and trailing blanks dropped, so art saved with DOS
// line ends or padded by an editor reads the same.
std::string_view Trimmed(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
        line.remove_suffix(1);
    }
    return line;
}

std::array<std::optional<Glyph>, kFontGlyphCount> ParseArt(std::string_view text,
                                                           const Source& source) {
    std::array<std::optional<Glyph>, kFontGlyphCount> glyphs;
    constexpr std::size_t kNone = kFontGlyphCount;
    std::size_t open = kNone;  // the glyph whose rows are being read
    char openChar = 0;
    int rowsRead = 0;
    int lineNumber = 0;

    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = Trimmed(text.substr(start, end - start));
        start = end + 1;
        if (end == text.size() && line.empty()) break;  // the end of the text, not a blank line
        ++lineNumber;

        if (open != kNone) {
            // Inside a glyph every line is a row: a blank line or a header here means rows are
            // missing, which is an error rather than a glyph padded silently.
            const std::string where =
                "row " + std::to_string(rowsRead + 1) + " of glyph " + Shown(openChar);
            if (line.empty() || line.starts_with(kGlyphKeyword)) {
                source.Fail(lineNumber, "glyph " + Shown(openChar) + " ends after " +
                                            std::to_string(rowsRead) + " of " +
                                            std::to_string(kFontArtHeight) + " rows");
            }
            if (line.size() != static_cast<std::size_t>(kFontArtWidth)) {
                source.Fail(lineNumber, where + " is " + std::to_string(line.size()) +
                                            " characters wide, expected " +
                                            std::to_string(kFontArtWidth));
            }
            for (std::size_t column = 0; column < line.size(); ++column) {
                const char c = line[column];
                if (c != kFace && c != kEmpty) {
                    source.Fail(lineNumber, where + " holds " + Shown(c) + " at column " +
                                                std::to_string(column + 1) +
                                                "; rows use '#' for the face and '.' for empty");
                }
                glyphs[open]->face[rowsRead][column] = c == kFace;
            }
            if (++rowsRead == kFontArtHeight) {
                bool any = false;
                for (const auto& row : glyphs[open]->face) {
                    for (bool pixel : row) any = any || pixel;
                }
                if (!any) source.Fail(glyphs[open]->line, "glyph " + Shown(openChar) + " is empty");
                open = kNone;
            }
            continue;
        }

        if (line.empty() || line.front() == ';') continue;
        if (!line.starts_with(kGlyphKeyword) || line.size() != kGlyphKeyword.size() + 1) {
            source.Fail(lineNumber, "expected \"glyph C\" with one character C, found \"" +
                                        ShownText(line) + "\"");
        }
        const char c = line.back();
        const std::size_t index = kFontCharacters.find(c);
        if (index == std::string_view::npos) {
            source.Fail(lineNumber, "the font has no cell for " + Shown(c) + "; it holds " +
                                        std::string(kFontCharacters));
        }
        if (glyphs[index]) {
            source.Fail(lineNumber, "glyph " + Shown(c) + " is already drawn at line " +
                                        std::to_string(glyphs[index]->line));
        }
        glyphs[index] = Glyph{};
        glyphs[index]->line = lineNumber;
        open = index;
        openChar = c;
        rowsRead = 0;
    }

    if (open != kNone) {
        source.Fail(lineNumber, "the text ends inside glyph " + Shown(openChar) + " after " +
                                    std::to_string(rowsRead) + " of " +
                                    std::to_string(kFontArtHeight) + " rows");
    }
    std::string missing;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        if (glyphs[i]) continue;
        if (!missing.empty()) missing += ' ';
        missing += Shown(kFontCharacters[i]);
    }
    if (!missing.empty()) source.Fail("no glyph for " + missing);
    return glyphs;
}

// The gradient entry of cell row `row`: the face's top row (1) takes the first entry and its
// bottom row (18) the last, the 16 entries spread evenly over the 18 rows, rounded to nearest.
std::uint8_t GradientEntry(int row) {
    constexpr int kSteps = kFontGradientBottom - kFontGradientTop;  // 15
    constexpr int kSpan = kFontArtHeight - 1;                       // 17
    const int step = ((row - 1) * kSteps * 2 + kSpan) / (kSpan * 2);
    return static_cast<std::uint8_t>(kFontGradientTop + step);
}

void ShadeCell(const Art& art, std::uint8_t* cell) {
    // The face in cell coordinates, with the one-pixel margin that makes every neighbour lookup
    // safe: row 0, row 19, column 0 and column 15 are never face.
    std::array<std::array<bool, kFontCellWidth>, kFontCellHeight> face{};
    for (int r = 0; r < kFontArtHeight; ++r) {
        for (int c = 0; c < kFontArtWidth; ++c) face[r + 1][c + 1] = art[r][c];
    }
    auto isFace = [&face](int r, int c) {
        return r >= 0 && r < kFontCellHeight && c >= 0 && c < kFontCellWidth && face[r][c];
    };

    for (int r = 0; r < kFontCellHeight; ++r) {
        for (int c = 0; c < kFontCellWidth; ++c) {
            std::uint8_t colour = 0;
            if (face[r][c]) {
                // Light comes from the upper left: the left edge of the top stroke catches it, a
                // short bevel. Only the top stroke glints; lit left edges lower down (the foot of a
                // J, the middle of an S) looked like stray specks rather than light.
                const bool lit = r <= kHighlightRows && !isFace(r, c - 1);
                colour = lit ? kFontHighlight : GradientEntry(r);
            } else {
                // The outline hugs the face on all eight sides, so diagonal strokes get a closed
                // edge too and no face pixel ever touches the black strip directly.
                bool near = false;
                for (int dr = -1; dr <= 1; ++dr) {
                    for (int dc = -1; dc <= 1; ++dc) near = near || isFace(r + dr, c + dc);
                }
                if (near) colour = kFontOutline;
            }
            cell[r * kFontCellWidth + c] = colour;
        }
    }
}

}  // namespace

std::vector<std::uint8_t> MakeFontFromArt(std::string_view art, const std::string& sourceName) {
    const Source source(sourceName);
    const auto glyphs = ParseArt(art, source);

    std::vector<std::uint8_t> font(kFontFileBytes, 0);
    font[0] = kFontCellWidth;
    font[1] = kFontCellHeight;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        ShadeCell(glyphs[i]->face, font.data() + 2 + i * kFontCellBytes);
    }
    return font;
}

std::vector<std::uint8_t> MakeFont(const std::filesystem::path& sources) {
    const std::filesystem::path path = sources / "font" / "glyphs.txt";
    const std::string name = path.string();

    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        throw std::runtime_error(name + ": not found (or not a file)");
    }
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) throw std::runtime_error(name + ": cannot read its size: " + error.message());
    if (size > kMaxSourceBytes) {
        throw std::runtime_error(name + ": " + std::to_string(size) +
                                 " bytes is too big for glyph art");
    }

    std::ifstream in(path, std::ios::binary);
    std::string text(static_cast<std::size_t>(size), '\0');
    if (!in || !in.read(text.data(), static_cast<std::streamsize>(text.size()))) {
        throw std::runtime_error(name + ": cannot be read");
    }
    return MakeFontFromArt(text, name);
}

}  // namespace mkdata
