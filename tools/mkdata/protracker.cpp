// Serialising songs as ProTracker "M.K." modules, checked against what the players accept.
#include "protracker.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

namespace mkdata {

namespace {

// Indexed by semitone from C-1 at finetune 0. Twelve entries further on is one octave up, where
// the period is about halved: entry 0 is 856, entry 12 is 428, entry 24 is 214. NotePeriod and
// IsTablePeriod share this table, so a period made by the one passes the other.
constexpr std::array<int, kModNotes> kPeriods = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,  // C-1 to B-1
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,  // C-2 to B-2
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113,  // C-3 to B-3
};

constexpr std::size_t kSongNameBytes = 20;
constexpr std::size_t kSampleNameBytes = 22;
// One header is 22 name bytes, a length word, a finetune byte, a volume byte, a loop start word
// and a loop length word: 22 + 2 + 1 + 1 + 2 + 2 = 30. The total must follow any change to the
// header loop in WriteModule.
constexpr std::size_t kSampleHeaderBytes = 30;
// The header stores a sample's length as a 16-bit count of words, so 65535 words (131070 bytes) is
// the most it can express.
constexpr std::size_t kMaxSampleBytes = 65535U * 2U;

[[noreturn]] void Fail(const std::string& what) {
    throw std::invalid_argument(what);
}

void CheckName(std::string_view name, std::size_t limit, const std::string& what) {
    if (name.size() > limit)
        Fail(what + " is longer than " + std::to_string(limit) + " characters");
    for (char c : name) {
        // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it
        // is unsigned they fail the second.
        if (c < 0x20 || c > 0x7E) Fail(what + " holds a character that is not printable ASCII");
    }
}

// Pads with zeros up to width. A name of exactly width characters gets no terminating zero, and a
// longer one would be cut silently, which is why CheckName runs first.
void PutName(std::vector<std::uint8_t>& out, std::string_view name, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) {
        out.push_back(i < name.size() ? static_cast<std::uint8_t>(name[i]) : 0);
    }
}

// Writes big-endian, high byte first: 300 becomes 01 2C. Bits above the low 16 are dropped, so
// callers must pass at most 65535.
void PutWord(std::vector<std::uint8_t>& out, std::size_t word) {
    out.push_back(static_cast<std::uint8_t>(word >> 8));
    out.push_back(static_cast<std::uint8_t>(word & 0xFF));
}

void CheckSample(const ModSample& s, int slot) {
    const std::string what = "sample " + std::to_string(slot);
    CheckName(s.name, kSampleNameBytes, what + " name");
    if (s.data.size() % 2 != 0) Fail(what + " has an odd length");
    if (s.data.size() > kMaxSampleBytes) Fail(what + " is longer than 65535 words");
    if (s.volume < 0 || s.volume > 64) Fail(what + " volume is outside 0-64");
    if (s.finetune < 0 || s.finetune > 15) Fail(what + " finetune is outside 0-15");
    // The header holds loop start and length in words; an odd byte value would lose its last byte
    // in the division by 2.
    if (s.loopStart % 2 != 0 || s.loopLength % 2 != 0) Fail(what + " loop is not word-aligned");
    if (s.loopLength == 0) {
        // A sample that plays once still carries a one-word loop at its start, which the player
        // repeats after the end; it must be silent.
        if (s.loopStart != 0) Fail(what + " has a loop start but no loop");
        if (s.data.size() >= 2 && (s.data[0] != 0 || s.data[1] != 0)) {
            Fail(what + " plays once but its first word is not silent");
        }
    } else if (s.loopStart + s.loopLength > s.data.size()) {
        Fail(what + " loop runs past its end");
    }
}

void CheckCell(const ModCell& c, const std::vector<ModSample>& samples, const std::string& where) {
    if (c.period != 0 && !IsTablePeriod(c.period)) {
        Fail(where + ": period " + std::to_string(c.period) + " is not in the period table");
    }
    if (c.sample < 0 || c.sample > kModSampleSlots) Fail(where + ": sample number outside 0-31");
    if (c.sample != 0) {
        const auto index = static_cast<std::size_t>(c.sample - 1);
        // A slot may be declared yet hold no data. That is allowed in the sample list, but a cell
        // must not refer to it.
        if (index >= samples.size() || samples[index].data.empty()) {
            Fail(where + ": sample " + std::to_string(c.sample) + " does not exist");
        }
    }
    if (c.effect < 0 || c.effect > 15) Fail(where + ": effect outside 0-F");
    if (c.param < 0 || c.param > 255) Fail(where + ": effect parameter outside 00-FF");
    if (c.effect == 0xC && c.param > 64) Fail(where + ": volume above 64");
}

}  // namespace

int NotePeriod(int note) {
    if (note < 0 || note >= kModNotes) throw std::out_of_range("note outside C-1 to B-3");
    return kPeriods[static_cast<std::size_t>(note)];
}

bool IsTablePeriod(int period) {
    return std::find(kPeriods.begin(), kPeriods.end(), period) != kPeriods.end();
}

// All checks run before the first byte is written. The packing below relies on them: it masks and
// shifts without testing ranges again.
std::vector<std::uint8_t> WriteModule(const ModSong& song) {
    CheckName(song.name, kSongNameBytes, "song name");
    if (song.samples.size() > static_cast<std::size_t>(kModSampleSlots)) {
        Fail("more than 31 samples");
    }
    for (std::size_t i = 0; i < song.samples.size(); ++i) {
        CheckSample(song.samples[i], static_cast<int>(i + 1));
    }
    if (song.order.empty()) Fail("the order list is empty");
    if (song.order.size() > static_cast<std::size_t>(kModOrderSlots)) {
        Fail("the order list is longer than 128 positions");
    }
    int highest = 0;
    for (int p : song.order) {
        if (p < 0 || p >= kModMaxPatterns) Fail("order entry outside 0-63");
        // With the order list 0, 2, 1 this ends at 2, so exactly three patterns must be stored.
        highest = std::max(highest, p);
    }
    // Players count the stored patterns from the order list, so the two must agree exactly: a
    // pattern beyond the highest entry would be read as sample data.
    if (song.patterns.size() != static_cast<std::size_t>(highest) + 1) {
        Fail("the order list plays patterns 0-" + std::to_string(highest) + " but " +
             std::to_string(song.patterns.size()) + " are stored");
    }
    for (std::size_t p = 0; p < song.patterns.size(); ++p) {
        for (std::size_t r = 0; r < song.patterns[p].size(); ++r) {
            for (std::size_t ch = 0; ch < song.patterns[p][r].size(); ++ch) {
                CheckCell(song.patterns[p][r][ch], song.samples,
                          "pattern " + std::to_string(p) + " row " + std::to_string(r) +
                              " channel " + std::to_string(ch + 1));
            }
        }
    }

    std::vector<std::uint8_t> out;
    PutName(out, song.name, kSongNameBytes);
    for (std::size_t i = 0; i < static_cast<std::size_t>(kModSampleSlots); ++i) {
        // Slots past the end of the list are still written, because the header table has a fixed
        // 31 entries. They take the defaults: no name, length 0, volume 64 and the one-word loop.
        const ModSample empty;
        const ModSample& s = i < song.samples.size() ? song.samples[i] : empty;
        PutName(out, s.name, kSampleNameBytes);
        PutWord(out, s.data.size() / 2);
        out.push_back(static_cast<std::uint8_t>(s.finetune));
        out.push_back(static_cast<std::uint8_t>(s.volume));
        PutWord(out, s.loopLength == 0 ? 0 : s.loopStart / 2);
        PutWord(out, s.loopLength == 0 ? 1 : s.loopLength / 2);
    }
    out.push_back(static_cast<std::uint8_t>(song.order.size()));
    // 127 is what ProTracker itself writes; players read it as "no restart position".
    out.push_back(127);
    for (std::size_t i = 0; i < static_cast<std::size_t>(kModOrderSlots); ++i) {
        out.push_back(i < song.order.size() ? static_cast<std::uint8_t>(song.order[i]) : 0);
    }
    // A string_view made from the literal leaves out its terminating zero, so exactly four tag
    // bytes are written.
    for (char c : std::string_view("M.K.")) out.push_back(static_cast<std::uint8_t>(c));
    for (const ModPattern& pattern : song.patterns) {
        for (const ModRow& row : pattern) {
            for (const ModCell& c : row) {
                // The sample number is split: its high nibble shares this byte with the top bits
                // of the period, its low nibble shares the third byte with the effect. Sample 17,
                // period 428 (0x1AC), effect C, parameter 0x20 gives 11 AC 1C 20. Table periods
                // reach 856 (0x358), so the shifted part stays within the low nibble.
                out.push_back(static_cast<std::uint8_t>((c.sample & 0xF0) | (c.period >> 8)));
                out.push_back(static_cast<std::uint8_t>(c.period & 0xFF));
                out.push_back(static_cast<std::uint8_t>(((c.sample & 0x0F) << 4) | c.effect));
                out.push_back(static_cast<std::uint8_t>(c.param));
            }
        }
    }
    // Sample data follows in slot order with nothing between; a player finds a sample by adding up
    // the lengths in the headers before it.
    for (const ModSample& s : song.samples) {
        for (std::int8_t v : s.data) out.push_back(static_cast<std::uint8_t>(v));
    }
    // These tie the header's offsets to the layout written above: 20 + 31 * 30 = 950, 952 + 128 =
    // 1080, 1080 + 4 = 1084.
    static_assert(kModPatternOffset == kModTagOffset + 4);
    static_assert(kModTagOffset == kModOrderOffset + kModOrderSlots);
    static_assert(kModSongLengthOffset == kSongNameBytes + kModSampleSlots * kSampleHeaderBytes);
    return out;
}

}  // namespace mkdata
