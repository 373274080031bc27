// Tests of the caption font generator: the file's layout, the shading of a cell, bad glyph art.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "font.h"

namespace {

using mkdata::kFontArtHeight;
using mkdata::kFontArtWidth;
using mkdata::kFontCellBytes;
using mkdata::kFontCellHeight;
using mkdata::kFontCellWidth;
using mkdata::kFontCharacters;

// Checks the generated caption font byte by byte, once from the real art under this folder and
// otherwise from synthetic art built in memory. FixtureLines gives a minimal valid drawing of all
// 40 glyphs; a test alters some of its lines, Joined makes them one text, and MakeFontFromArt
// either returns the font or throws an error whose wording is compared. Pixel and IsFaceColour
// read the result: a two-byte header, then one 16 by 20 cell of palette indices per glyph.
const std::filesystem::path kSources = std::filesystem::path(ZUV_SOURCE_DIR) / "data";

// Skips the two header bytes, then whole cells, then rows: glyph 1, row 9, column 7 is byte 2 +
// 320 + 9 * 16 + 7 = 473. The index is unchecked, so callers must keep row and column inside the
// cell.
std::uint8_t Pixel(const std::vector<std::uint8_t>& font, std::size_t glyph, int row, int column) {
    return font[2 + glyph * kFontCellBytes +
                static_cast<std::size_t>(row * kFontCellWidth + column)];
}

// Two tests are needed because the outline's 145 lies between the gradient, which ends at 144, and
// the highlight, 146; a single range would count the outline as face.
bool IsFaceColour(std::uint8_t v) {
    return (v >= mkdata::kFontGradientTop && v <= mkdata::kFontGradientBottom) ||
           v == mkdata::kFontHighlight;
}

// Art lines for all 40 glyphs, without blank lines: glyph i's header is line 19 i + 1 and its
// rows follow. Every glyph is a single face pixel unless the test draws more.
std::vector<std::string> FixtureLines() {
    std::vector<std::string> lines;
    for (char c : kFontCharacters) {
        lines.push_back(std::string("glyph ") + c);
        for (int r = 0; r < kFontArtHeight; ++r) {
            lines.push_back(std::string(kFontArtWidth, '.'));
        }
        // Counts back from the end to row 8 of the glyph just added. Without this pixel the glyph
        // would be refused as empty.
        lines[lines.size() - kFontArtHeight + 8][6] = '#';
    }
    return lines;
}

// Every line gets the end string, the last one included.
std::string Joined(const std::vector<std::string>& lines, const std::string& end = "\n") {
    std::string text;
    for (const auto& line : lines) text += line + end;
    return text;
}

TEST(MkdataFont, FileHasHeaderAndCleanColouredCells) {
    const std::vector<std::uint8_t> font = mkdata::MakeFont(kSources);
    // 2 header bytes plus 40 cells of 16 * 20 = 320 bytes. This stops the test on a wrong size,
    // before the unchecked reads below.
    ASSERT_EQ(font.size(), 12802U);
    EXPECT_EQ(font[0], 16);
    EXPECT_EQ(font[1], 20);
    EXPECT_EQ(font, mkdata::MakeFont(kSources)) << "two runs differ";

    std::set<std::string> letters;
    for (std::size_t g = 0; g < kFontCharacters.size(); ++g) {
        SCOPED_TRACE(std::string("glyph ") + kFontCharacters[g]);
        const auto first = font.begin() + 2 + static_cast<std::ptrdiff_t>(g * kFontCellBytes);
        const std::string cell(first, first + kFontCellBytes);
        EXPECT_TRUE(std::any_of(cell.begin(), cell.end(), IsFaceColour)) << "no face";
        // The first 26 cells are the letters. The set keeps equal cells once, so two letters drawn
        // alike leave it smaller than 26.
        if (g < 26) letters.insert(cell);

        for (int r = 0; r < kFontCellHeight; ++r) {
            for (int c = 0; c < kFontCellWidth; ++c) {
                const std::uint8_t v = Pixel(font, g, r, c);
                ASSERT_TRUE(v == 0 || (v >= 129 && v <= 146)) << int(v) << " at " << r << "," << c;
                if (!IsFaceColour(v)) continue;
                // A face pixel never lies on the cell's edge and never touches the black strip:
                // the outline closes it on all eight sides.
                ASSERT_TRUE(r > 0 && r < kFontCellHeight - 1 && c > 0 && c < kFontCellWidth - 1);
                // The assertion above keeps r and c off the border, so these neighbours all lie
                // inside the same cell.
                for (int dr = -1; dr <= 1; ++dr) {
                    for (int dc = -1; dc <= 1; ++dc) {
                        ASSERT_NE(Pixel(font, g, r + dr, c + dc), 0)
                            << "bare face at " << r << "," << c;
                    }
                }
            }
        }
    }
    EXPECT_EQ(letters.size(), 26U) << "two letters share a cell";
    // The whole gradient is in use, as are the outline and the highlight.
    const std::set<std::uint8_t> used(font.begin() + 2, font.end());
    // 129-144 are the gradient, 145 the outline and 146 the highlight.
    for (int v = 129; v <= 146; ++v) EXPECT_EQ(used.count(static_cast<std::uint8_t>(v)), 1U) << v;
}

TEST(MkdataFont, FullBlockShowsGradientOutlineAndHighlight) {
    std::vector<std::string> lines = FixtureLines();
    // Index 0 is the header of glyph "A", so its art rows are indices 1 to 18.
    for (int r = 1; r <= kFontArtHeight; ++r) lines[r] = std::string(kFontArtWidth, '#');
    const std::vector<std::uint8_t> font = mkdata::MakeFontFromArt(Joined(lines), "block");

    // Face rows 1-18 spread over the 16 gradient entries, top and bottom rows at the ends.
    const int expectedColumn2[kFontCellHeight] = {145, 129, 130, 131, 132, 133, 133, 134, 135, 136,
                                                  137, 138, 139, 140, 140, 141, 142, 143, 144, 145};
    // Column 2 is used because column 1 carries the highlight in its top rows. The expected values
    // follow 129 + (r - 1) * 15 / 17, rounded to nearest: row 5 gives 3.53, so 133, and row 6
    // gives 4.41, so 133 again.
    for (int r = 0; r < kFontCellHeight; ++r) {
        EXPECT_EQ(Pixel(font, 0, r, 2), expectedColumn2[r]) << "row " << r;
        // The lit bevel: the left edge of the top stroke only.
        const std::uint8_t left = Pixel(font, 0, r, 1);
        if (r == 0 || r == kFontCellHeight - 1) {
            EXPECT_EQ(left, 145) << "row " << r;
        } else if (r <= 3) {
            EXPECT_EQ(left, 146) << "row " << r;
        } else {
            EXPECT_EQ(left, Pixel(font, 0, r, 2)) << "row " << r;
        }
    }
    // The 14 by 18 art sits one pixel in from each side of the cell, which leaves a frame of
    // exactly one pixel for the outline, corners included.
    for (int c = 0; c < kFontCellWidth; ++c) {
        EXPECT_EQ(Pixel(font, 0, 0, c), 145);
        EXPECT_EQ(Pixel(font, 0, kFontCellHeight - 1, c), 145);
    }
    for (int r = 0; r < kFontCellHeight; ++r) {
        EXPECT_EQ(Pixel(font, 0, r, 0), 145);
        EXPECT_EQ(Pixel(font, 0, r, kFontCellWidth - 1), 145);
    }

    // The single pixel of glyph "B" (art row 8, column 6) sits at cell row 9, column 7, ringed by
    // the outline; below the top stroke it is never lit.
    for (int r = 0; r < kFontCellHeight; ++r) {
        for (int c = 0; c < kFontCellWidth; ++c) {
            const bool ring = std::abs(r - 9) <= 1 && std::abs(c - 7) <= 1;
            // The centre is tested first because it also satisfies the ring condition. Its 136
            // equals row 9 of the full block: the shade depends on the row in the cell, not on the
            // height of the drawing.
            const std::uint8_t expected = r == 9 && c == 7 ? 136 : ring ? 145 : 0;
            ASSERT_EQ(Pixel(font, 1, r, c), expected) << r << "," << c;
        }
    }
}

// Blank lines and comments are tried before the first glyph only; within a glyph a blank line is
// an error, as the next test shows.
TEST(MkdataFont, DosLineEndsAndCommentsReadTheSame) {
    const std::vector<std::string> lines = FixtureLines();
    std::vector<std::string> commented = {"; a comment", "", "  "};
    commented.insert(commented.end(), lines.begin(), lines.end());
    const auto plain = mkdata::MakeFontFromArt(Joined(lines), "plain");
    EXPECT_EQ(mkdata::MakeFontFromArt(Joined(commented, "\r\n"), "dos"), plain);
    // The last line may lack its line end.
    std::string unterminated = Joined(lines);
    // Drops the final newline, so the text ends right after the last row of the last glyph.
    unterminated.pop_back();
    EXPECT_EQ(mkdata::MakeFontFromArt(unterminated, "unterminated"), plain);
}

TEST(MkdataFont, BadArtNamesSourceAndLine) {
    struct Case {
        const char* what;
        std::size_t line;  // 0-based index into the fixture lines
        const char* replacement;
        const char* message;  // expected in the error, after "art:LINE: "
    };
    // Glyph "A" is lines 0-18, glyph "B" lines 19-37.
    const Case cases[] = {
        {"lower-case glyph", 19, "glyph b", "art:20: the font has no cell for 'b'"},
        {"repeated glyph", 19, "glyph A", "art:20: glyph 'A' is already drawn at line 1"},
        {"no character", 0, "glyph ", "art:1: expected \"glyph C\""},
        {"two characters", 0, "glyph AB", "art:1: expected \"glyph C\""},
        {"row too narrow", 3, "#############", "art:4: row 3 of glyph 'A' is 13 characters wide"},
        {"row too wide", 3, "###############", "art:4: row 3 of glyph 'A' is 15 characters"},
        {"stray letter", 5, "....x.........", "art:6: row 5 of glyph 'A' holds 'x' at column 5"},
        {"control byte", 5, "...\x01..........",
         "art:6: row 5 of glyph 'A' holds \\x01 at column 4"},
        {"blank row", 10, "", "art:11: glyph 'A' ends after 9 of 18 rows"},
        {"header inside", 10, "glyph Z", "art:11: glyph 'A' ends after 9 of 18 rows"},
        {"empty glyph", 9, "..............", "art:1: glyph 'A' is empty"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        std::vector<std::string> lines = FixtureLines();
        // Replacing a line rather than inserting one keeps the numbers of all the others as the
        // table expects.
        lines[test.line] = test.replacement;
        try {
            mkdata::MakeFontFromArt(Joined(lines), "art");
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& error) {
            // Only part of the message has to match, so an expected text may stop early.
            EXPECT_NE(std::string(error.what()).find(test.message), std::string::npos)
                << error.what();
        }
    }
}

TEST(MkdataFont, IncompleteArtIsRefused) {
    std::vector<std::string> lines = FixtureLines();
    // Returns the message, or "accepted" if nothing was thrown, so that an unexpected success
    // shows up as a plain string mismatch.
    const auto error = [](const std::vector<std::string>& art) {
        try {
            mkdata::MakeFontFromArt(Joined(art), "art");
        } catch (const std::runtime_error& e) {
            return std::string(e.what());
        }
        return std::string("accepted");
    };
    // Glyphs "?" and "7" left out.
    std::vector<std::string> missing(lines.begin(), lines.begin() + 19 * 33);
    // Leaves out the 19-line blocks with indices 33 and 37. Both must appear in one message, so
    // the check may not stop at the first missing glyph.
    missing.insert(missing.end(), lines.begin() + 19 * 34, lines.begin() + 19 * 37);
    missing.insert(missing.end(), lines.begin() + 19 * 38, lines.end());
    EXPECT_EQ(error(missing), "art: no glyph for '7' '?'");

    std::vector<std::string> cut(lines.begin(), lines.end() - 5);
    EXPECT_EQ(error(cut), "art:755: the text ends inside glyph '-' after 13 of 18 rows");
    // Empty text is reported as every glyph missing, in the font's order.
    const std::string none = error({});
    EXPECT_TRUE(none.starts_with("art: no glyph for 'A' 'B' 'C'") && none.ends_with("'.' '-'"))
        << none;
}

TEST(MkdataFont, MissingSourceFolderIsAnError) {
    const std::filesystem::path nowhere =
        std::filesystem::temp_directory_path() / "zuv-no-such-dir";
    try {
        mkdata::MakeFont(nowhere);
        ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& error) {
        // The message must hold the full path, which also pins where MakeFont looks below the
        // folder it is given.
        EXPECT_NE(std::string(error.what()).find((nowhere / "font" / "glyphs.txt").string()),
                  std::string::npos)
            << error.what();
    }
}

}  // namespace
