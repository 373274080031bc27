// The caption font "QOM2.zuv": 40 cells of 16x20 palette indices, made from our own glyph art.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace mkdata {

// The file: width and height (one byte each), then the cells one after the other, each `height`
// rows top first of `width` palette indices. Every byte of a cell is drawn, 0 included, so a glyph
// overwrites its whole cell on the black caption strip.
inline constexpr int kFontCellWidth = 16;
inline constexpr int kFontCellHeight = 20;
inline constexpr int kFontGlyphCount = 40;
inline constexpr std::size_t kFontCellBytes = kFontCellWidth * kFontCellHeight;
inline constexpr std::size_t kFontFileBytes = 2 + kFontGlyphCount * kFontCellBytes;

// What the art marks is the face; it sits one pixel in from every edge of the cell, which leaves
// room for the outline all round.
inline constexpr int kFontArtWidth = kFontCellWidth - 2;
inline constexpr int kFontArtHeight = kFontCellHeight - 2;

// The font's entries of scene one's palette: a chrome gradient from the face's top row (129) to
// its bottom row (144), the dark outline that keeps letters readable on black, and the bevel
// highlight. 0 is the background.
inline constexpr std::uint8_t kFontGradientTop = 129;
inline constexpr std::uint8_t kFontGradientBottom = 144;
inline constexpr std::uint8_t kFontOutline = 145;
inline constexpr std::uint8_t kFontHighlight = 146;

// The character of each cell in file order: cell 1 is "A". The intro draws only A-Z (and leaves a
// cell blank for the space); the digits and marks complete the set.
inline constexpr std::string_view kFontCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!?.-";

// The font made from glyph art text in the format of data/font/glyphs.txt (described there).
// `sourceName` names the text in error messages. Throws std::runtime_error naming the source and
// line of the first fault: an unknown or repeated character, a row of the wrong width or with a
// character other than '#' and '.', a glyph cut short or without a face pixel, a missing glyph.
std::vector<std::uint8_t> MakeFontFromArt(std::string_view art, const std::string& sourceName);

// The caption font "QOM2.zuv", built from data/font/glyphs.txt under `sources` (the repo's data/
// folder). Throws std::runtime_error when the file cannot be read or its art is bad.
std::vector<std::uint8_t> MakeFont(const std::filesystem::path& sources);

}  // namespace mkdata
