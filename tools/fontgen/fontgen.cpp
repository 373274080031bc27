// Build tool: turns the console fonts of Debian's console-setup-linux (PSF, gzip) into the glyph
// tables the modelled VGA draws with. Usage: fontgen FONT8x8.psf.gz FONT8x16.psf.gz OUT.cpp
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> ReadGzip(const char* path) {
    gzFile file = gzopen(path, "rb");
    if (file == nullptr) throw std::runtime_error(std::string("cannot open ") + path);
    std::vector<std::uint8_t> bytes;
    std::array<std::uint8_t, 65536> chunk{};
    int got = 0;
    while ((got = gzread(file, chunk.data(), static_cast<unsigned>(chunk.size()))) > 0) {
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
    }
    gzclose(file);
    if (got < 0) throw std::runtime_error(std::string("cannot read ") + path);
    return bytes;
}

// Code page 437's upper half, the characters a PC's text screen shows for bytes 80h-FFh.
constexpr std::array<std::uint16_t, 128> kCp437High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

struct PsfFont {
    int height = 0;
    std::vector<std::uint8_t> glyphs;     // glyphCount x height bytes
    std::map<std::uint32_t, int> byCode;  // Unicode code point -> glyph
};

PsfFont ParsePsf1(const std::vector<std::uint8_t>& bytes, const char* path) {
    if (bytes.size() < 4 || bytes[0] != 0x36 || bytes[1] != 0x04) {
        throw std::runtime_error(std::string(path) + ": not a PSF1 font");
    }
    PsfFont font;
    const int mode = bytes[2];
    font.height = bytes[3];
    const int count = (mode & 1) ? 512 : 256;
    const std::size_t glyphBytes = static_cast<std::size_t>(count) * font.height;
    if (bytes.size() < 4 + glyphBytes) throw std::runtime_error(std::string(path) + ": short font");
    font.glyphs.assign(bytes.begin() + 4, bytes.begin() + 4 + static_cast<long>(glyphBytes));
    if (mode & 2) {
        std::size_t at = 4 + glyphBytes;
        for (int glyph = 0; glyph < count && at + 1 < bytes.size(); ++glyph) {
            bool inSequence = false;
            while (at + 1 < bytes.size()) {
                const std::uint32_t code = bytes[at] | (bytes[at + 1] << 8);
                at += 2;
                if (code == 0xFFFF) break;
                if (code == 0xFFFE) inSequence = true;
                if (!inSequence && code != 0xFFFE) font.byCode.emplace(code, glyph);
            }
        }
    } else {
        for (int glyph = 0; glyph < count; ++glyph) font.byCode.emplace(glyph, glyph);
    }
    return font;
}

void EmitTable(std::FILE* out, const PsfFont& font, int rows, int entries, const char* name) {
    std::fprintf(out, "const std::array<std::array<std::uint8_t, %d>, %d>& %s() {\n", rows, entries,
                 name);
    std::fprintf(out, "    static const std::array<std::array<std::uint8_t, %d>, %d> table = {{\n",
                 rows, entries);
    for (int code = 0; code < entries; ++code) {
        std::uint32_t unicode = static_cast<std::uint32_t>(code);
        if (code >= 128) unicode = kCp437High[code - 128];
        const auto it = font.byCode.find(unicode);
        std::fprintf(out, "        {{");
        for (int row = 0; row < rows; ++row) {
            const int value = (it == font.byCode.end() || code < 0x20 || code == 0x7F)
                                  ? 0
                                  : font.glyphs[static_cast<std::size_t>(it->second) * font.height +
                                                static_cast<std::size_t>(row)];
            std::fprintf(out, "%s0x%02X", row == 0 ? "" : ",", value);
        }
        std::fprintf(out, "}},\n");
    }
    std::fprintf(out, "    }};\n    return table;\n}\n\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: fontgen FONT8x8.psf.gz FONT8x16.psf.gz OUT.cpp\n");
        return 2;
    }
    try {
        const PsfFont small = ParsePsf1(ReadGzip(argv[1]), argv[1]);
        const PsfFont large = ParsePsf1(ReadGzip(argv[2]), argv[2]);
        if (small.height != 8 || large.height != 16)
            throw std::runtime_error("unexpected font sizes");
        const std::string temporary = std::string(argv[3]) + ".tmp";
        std::FILE* out = std::fopen(temporary.c_str(), "w");
        if (out == nullptr) throw std::runtime_error("cannot write " + temporary);
        std::fprintf(
            out,
            "// Generated by tools/fontgen from console-setup-linux's VGA fonts (MIT-style "
            "licence); do not edit.\n#include \"platform/vga_adapter.h\"\n\nnamespace platform "
            "{\n\n");
        EmitTable(out, small, 8, 128, "Font8x8");
        EmitTable(out, large, 16, 256, "Font8x16");
        std::fprintf(out, "}  // namespace platform\n");
        if (std::fclose(out) != 0 || std::rename(temporary.c_str(), argv[3]) != 0) {
            throw std::runtime_error(std::string("cannot write ") + argv[3]);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "fontgen: %s\n", error.what());
        return 1;
    }
    return 0;
}
