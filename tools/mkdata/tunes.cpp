// Reading tune scores into ProTracker songs: samples, named tracks, patterns and the order list.
#include "tunes.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "instruments.h"

namespace mkdata {

namespace {

using Track = std::array<ModCell, kModRows>;

// What a defined name expands to in a track. Effect 0 with parameter 0 means that the name brings
// no effect.
struct Alias {
    int sample = 0;
    int period = 0;
    int effect = 0;
    int param = 0;
};

// A score fault: the line it is on (0 for the score as a whole) and what is wrong.
struct ScoreError {
    int line = 0;
    std::string what;
};

// ScoreError has no standard exception base, so a catch of std::exception does not see it.
// ParseScore catches it and adds the score's origin and line.
[[noreturn]] void Fail(int line, std::string what) {
    throw ScoreError{line, std::move(what)};
}

// Splits a line into words; a quoted string is one word (quotes kept), a word that begins with '#'
// starts a comment. A '#' inside a word is a sharp, as in c#2.
std::vector<std::string> Words(std::string_view line, int lineNo) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '#') {
            break;
        } else if (c == '"') {
            const std::size_t close = line.find('"', i + 1);
            if (close == std::string_view::npos) Fail(lineNo, "unterminated quoted name");
            // Scanning resumes right after the closing quote, so text that touches it becomes a
            // word of its own. Inside the quotes, spaces and '#' are kept as they are.
            words.emplace_back(line.substr(i, close - i + 1));
            i = close + 1;
        } else {
            std::size_t end = i;
            while (end < line.size() && line[end] != ' ' && line[end] != '\t' &&
                   line[end] != '\r') {
                ++end;
            }
            words.emplace_back(line.substr(i, end - i));
            i = end;
        }
    }
    return words;
}

// Accepts decimal digits with an optional minus sign. The whole word must be used up, so '12x'
// fails, as do an empty word and a value too large for int.
int Number(std::string_view word, int low, int high, int lineNo, std::string_view what) {
    int value = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (ec != std::errc() || end != word.data() + word.size() || value < low || value > high) {
        Fail(lineNo, std::string(what) + " must be a number from " + std::to_string(low) + " to " +
                         std::to_string(high) + ", not '" + std::string(word) + "'");
    }
    return value;
}

// Strips the quotes and checks the name here, so that a bad one is reported with its line number;
// WriteModule could name only the field.
std::string Quoted(std::string_view word, std::size_t limit, int lineNo) {
    if (word.size() < 2 || word.front() != '"' || word.back() != '"') {
        Fail(lineNo, "a name is written in double quotes");
    }
    const std::string name(word.substr(1, word.size() - 2));
    if (name.size() > limit) {
        Fail(lineNo, "the name is longer than " + std::to_string(limit) + " characters");
    }
    for (char c : name) {
        if (c < 0x20 || c > 0x7E) {
            Fail(lineNo, "the name holds a character that is not plain ASCII");
        }
    }
    return name;
}

// c1 ... b3 with an optional sharp (#) or flat (b): the period, or nothing if it is no note.
std::optional<int> NoteWord(std::string_view word, int lineNo) {
    static constexpr std::string_view kLetters = "cdefgab";
    // Semitones above C for the letters in kLetters order: c 0, d 2, e 4, f 5, g 7, a 9, b 11.
    static constexpr std::array<int, 7> kSemitones = {0, 2, 4, 5, 7, 9, 11};
    if (word.size() < 2 || word.size() > 3 || kLetters.find(word[0]) == std::string_view::npos) {
        return std::nullopt;
    }
    int semitone = kSemitones[kLetters.find(word[0])];
    std::size_t i = 1;
    if (word.size() == 3) {
        if (word[1] == '#') {
            ++semitone;
        } else if (word[1] == 'b') {
            --semitone;
        } else {
            return std::nullopt;
        }
        i = 2;
    }
    if (word[i] < '0' || word[i] > '9') return std::nullopt;
    // c#2 gives 1 * 12 + 1 = 13, period 404; bb2 gives 12 + 11 - 1 = 22, period 240. Accidentals
    // may cross an octave: cb2 is 11, the same note as b1.
    const int note = (word[i] - '1') * 12 + semitone;
    // A word shaped like a note but out of range, such as c0, cb1 or b#3, is an error rather than
    // 'no note', so it cannot pass as a defined name either.
    if (note < 0 || note >= kModNotes) {
        Fail(lineNo, "note '" + std::string(word) + "' is outside c1 to b3");
    }
    return NotePeriod(note);
}

// The characters that Token and Item split on ('*', '/', '~', ':') are excluded, since a name
// holding one could not be looked up whole. A lone '-' is reserved for a silent channel in a
// pattern line. The empty test is needed because all_of is true for an empty word.
bool IsName(std::string_view word) {
    if (word.empty() || word == "-") return false;
    return std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
    });
}

// Used while a track is open, to spot a missing 'end'. 'end' itself is left out because Line
// handles it there. A new directive has to be added both here and in Line.
bool IsDirective(std::string_view word) {
    static constexpr std::array<std::string_view, 9> kDirectives = {
        "song", "speed", "tempo", "sample", "def", "track", "pattern", "order", "loop"};
    return std::find(kDirectives.begin(), kDirectives.end(), word) != kDirectives.end();
}

// Reads one score from top to bottom in a single pass, so samples, names, tracks and patterns must
// be declared before the lines that use them. Tracks are collected by name, patterns combine four
// tracks, and order lines move the patterns that are played into song_. Finish then adds the loop
// jump, speed and tempo. State is not reset between calls, so a new reader is made for each score.
class ScoreReader {
  public:
    ModSong Read(std::string_view text) {
        std::size_t start = 0;
        int lineNo = 0;
        // The test is <= so that a start equal to the size still gives one last, empty line; this
        // happens with empty text and after a final newline. Without a newline, end is the size
        // and start moves past it, which ends the loop.
        while (start <= text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string_view::npos) end = text.size();
            ++lineNo;
            Line(Words(text.substr(start, end - start), lineNo), lineNo);
            start = end + 1;
        }
        if (track_) Fail(trackLine_, "track '" + trackName_ + "' has no 'end'");
        return Finish();
    }

  private:
    void Line(const std::vector<std::string>& w, int lineNo) {
        if (w.empty()) return;
        // An open track changes the meaning of a line: its words are tokens until 'end'. A first
        // word that is a directive counts as a forgotten 'end', even if a def uses the same name.
        if (track_) {
            if (IsDirective(w[0])) {
                Fail(lineNo, "track '" + trackName_ + "' (line " + std::to_string(trackLine_) +
                                 ") has no 'end' before this '" + w[0] + "'");
            }
            if (w[0] == "end") {
                if (w.size() != 1) Fail(lineNo, "'end' stands alone on its line");
                EndTrack(lineNo);
            } else {
                for (const std::string& token : w) Token(token, lineNo);
            }
            return;
        }
        const std::string& d = w[0];
        if (d == "song") {
            if (w.size() != 2) Fail(lineNo, "song \"name\"");
            song_.name = Quoted(w[1], 20, lineNo);
        } else if (d == "speed") {
            if (w.size() != 2) Fail(lineNo, "speed TICKS");
            speed_ = Number(w[1], 1, 31, lineNo, "the speed");
        } else if (d == "tempo") {
            if (w.size() != 2) Fail(lineNo, "tempo BPM");
            tempo_ = Number(w[1], 32, 255, lineNo, "the tempo");
        } else if (d == "sample") {
            Sample(w, lineNo);
        } else if (d == "def") {
            Define(w, lineNo);
        } else if (d == "track") {
            BeginTrack(w, lineNo);
        } else if (d == "pattern") {
            Pattern(w, lineNo);
        } else if (d == "order") {
            Order(w, lineNo);
        } else if (d == "loop") {
            Loop(w, lineNo);
        } else if (d == "end") {
            Fail(lineNo, "'end' without a track");
        } else {
            Fail(lineNo, "unknown directive '" + d + "'");
        }
    }

    // sample SLOT KIND [VOLUME]
    void Sample(const std::vector<std::string>& w, int lineNo) {
        if (w.size() != 3 && w.size() != 4) Fail(lineNo, "sample SLOT KIND [VOLUME]");
        const int slot = Number(w[1], 1, kModSampleSlots, lineNo, "a sample slot");
        const auto index = static_cast<std::size_t>(slot - 1);
        // A slot counts as declared when its sample has a name. Unnamed entries are gaps left by
        // the resize below.
        if (index < song_.samples.size() && !song_.samples[index].name.empty()) {
            Fail(lineNo, "sample " + w[1] + " is already declared");
        }
        std::optional<ModSample> s = MakeInstrument(w[2]);
        if (!s) {
            std::string known;
            for (std::string_view k : InstrumentKinds()) known += " " + std::string(k);
            Fail(lineNo, "unknown instrument '" + w[2] + "'; known:" + known);
        }
        if (w.size() == 4) s->volume = Number(w[3], 0, 64, lineNo, "a sample volume");
        // Slots may be declared in any order. Declaring slot 5 first makes five entries, of which
        // 1 to 4 stay empty until their own lines come.
        if (song_.samples.size() <= index) song_.samples.resize(index + 1);
        song_.samples[index] = std::move(*s);
    }

    // Turns a sample word into its slot number, counted from 1, and refuses a gap or a slot past
    // the list, so that a track cannot use an instrument before its sample line.
    int DeclaredSample(std::string_view word, int lineNo) {
        const int slot = Number(word, 1, kModSampleSlots, lineNo, "a sample number");
        const auto index = static_cast<std::size_t>(slot - 1);
        if (index >= song_.samples.size() || song_.samples[index].name.empty()) {
            Fail(lineNo, "sample " + std::string(word) + " is not declared");
        }
        return slot;
    }

    // def NAME SAMPLE NOTE [EFFECT]: NAME in a track plays SAMPLE at NOTE, with EFFECT unless the
    // token brings its own (drums mostly, and their quieter ghost strokes).
    void Define(const std::vector<std::string>& w, int lineNo) {
        if (w.size() != 4 && w.size() != 5) Fail(lineNo, "def NAME SAMPLE NOTE [EFFECT]");
        const std::string& name = w[1];
        // Item tries a word as a note before it looks among the names, so a name that reads as a
        // note could never be reached.
        if (!IsName(name) || NoteWord(name, lineNo)) {
            Fail(lineNo,
                 "'" + name + "' cannot be a name: use letters, digits, _ and -, not a note");
        }
        if (aliases_.count(name) != 0) Fail(lineNo, "'" + name + "' is already defined");
        const int sample = DeclaredSample(w[2], lineNo);
        const std::optional<int> period = NoteWord(w[3], lineNo);
        if (!period) Fail(lineNo, "'" + w[3] + "' is not a note (c1 to b3)");
        Alias alias{sample, *period};
        if (w.size() == 5) std::tie(alias.effect, alias.param) = Effect(w[4], lineNo);
        aliases_[name] = alias;
    }

    // track NAME [step ROWS] [sample SAMPLE]
    void BeginTrack(const std::vector<std::string>& w, int lineNo) {
        // Settings come in pairs after 'track NAME', so the word count is always even; this also
        // makes w[i + 1] below valid.
        if (w.size() < 2 || w.size() % 2 != 0) Fail(lineNo, "track NAME [step ROWS] [sample N]");
        if (!IsName(w[1])) Fail(lineNo, "'" + w[1] + "' cannot be a track name");
        if (tracks_.count(w[1]) != 0) Fail(lineNo, "track '" + w[1] + "' is already defined");
        trackName_ = w[1];
        trackLine_ = lineNo;
        // Settings do not carry over from the track before: without them a token covers one row,
        // and notes must name their sample themselves.
        step_ = 1;
        trackSample_ = 0;
        for (std::size_t i = 2; i < w.size(); i += 2) {
            if (w[i] == "step") {
                step_ = Number(w[i + 1], 1, kModRows, lineNo, "the step");
            } else if (w[i] == "sample") {
                trackSample_ = DeclaredSample(w[i + 1], lineNo);
            } else {
                Fail(lineNo, "unknown track setting '" + w[i] + "'");
            }
        }
        // Setting track_ is what switches Line to reading tokens; EndTrack switches it back.
        track_ = Track{};
        rows_ = 0;
    }

    // [ITEM][/EFFECT or ~EFFECT][*COUNT]. ITEM: a note (c#2, with :SAMPLE to override the track's
    // sample), a defined name, '.' (nothing) or '^' (cut). '/' writes the effect on the first row
    // only, '~' on every row the token covers; COUNT repeats the step.
    void Token(const std::string& token, int lineNo) {
        // A bar line is there for the reader of the score and takes up no rows.
        if (token == "|") return;
        std::string_view rest = token;
        int count = 1;
        // The count is taken off the end first, then the effect, and what is left is the item. In
        // c2/A04*3 these are 3, A04 and c2.
        if (const std::size_t star = rest.rfind('*'); star != std::string_view::npos) {
            count = Number(rest.substr(star + 1), 1, kModRows, lineNo, "a repeat count");
            rest = rest.substr(0, star);
        }
        bool held = false;
        std::optional<std::pair<int, int>> effect;
        if (const std::size_t mark = rest.find_first_of("/~"); mark != std::string_view::npos) {
            held = rest[mark] == '~';
            effect = Effect(rest.substr(mark + 1), lineNo);
            rest = rest.substr(0, mark);
        }
        ModCell first;
        if (rest.empty() || rest == ".") {
            // An effect may stand alone: '/A04' and './A04' both leave the note playing and add
            // the effect. A bare '*4' has neither item nor effect and is refused.
            if (rest.empty() && !effect) Fail(lineNo, "empty token '" + token + "'");
        } else if (rest == "^") {
            if (effect) Fail(lineNo, "a cut '^' takes no effect");
            // Effect C sets the volume, and the parameter stays 0, so a cut silences the channel
            // without a new note.
            first.effect = 0xC;
        } else {
            Item(rest, lineNo, first);
        }
        // The count lengthens the token; it does not strike the note again. With step 4, c2*2
        // covers 8 rows, with the note on the first and seven empty rows after it.
        const int rows = step_ * count;
        if (rows_ + rows > kModRows) {
            Fail(lineNo,
                 "track '" + trackName_ + "' is longer than " + std::to_string(kModRows) + " rows");
        }
        for (int r = 0; r < rows; ++r) {
            ModCell cell = r == 0 ? first : ModCell{};
            // An effect on the token replaces one that came from a defined name, since it is
            // written over the copied cell. A name's own effect stays on the first row, whereas
            // '~' reaches all the rows covered.
            if (effect && (r == 0 || held)) {
                cell.effect = effect->first;
                cell.param = effect->second;
            }
            track_->at(static_cast<std::size_t>(rows_ + r)) = cell;
        }
        rows_ += rows;
    }

    void Item(std::string_view item, int lineNo, ModCell& cell) {
        std::string_view noteWord = item;
        int sample = trackSample_;
        // The ':' override works for notes only. A defined name is looked up with its whole text,
        // so 'name:3' is not found and is reported as unknown.
        if (const std::size_t colon = item.find(':'); colon != std::string_view::npos) {
            noteWord = item.substr(0, colon);
            sample = DeclaredSample(item.substr(colon + 1), lineNo);
        }
        if (const std::optional<int> period = NoteWord(noteWord, lineNo)) {
            if (sample == 0) Fail(lineNo, "note '" + std::string(item) + "' has no sample");
            cell.period = *period;
            cell.sample = sample;
            return;
        }
        const auto alias = aliases_.find(std::string(item));
        if (alias == aliases_.end()) {
            Fail(lineNo, "'" + std::string(item) + "' is neither a note nor a defined name");
        }
        cell = ModCell{alias->second.period, alias->second.sample, alias->second.effect,
                       alias->second.param};
    }

    // Three hex digits in tracker notation: 037 arpeggio, 4A3 vibrato, C20 volume... Jumps, breaks
    // and speed changes would change the song's length and timing, which the score fixes itself.
    static std::pair<int, int> Effect(std::string_view e, int lineNo) {
        const auto hex = [](char c) {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            return -1;
        };
        // The length is tested first, so the three index accesses are valid.
        if (e.size() != 3 || hex(e[0]) < 0 || hex(e[1]) < 0 || hex(e[2]) < 0) {
            Fail(lineNo, "an effect is three hex digits, not '" + std::string(e) + "'");
        }
        const int effect = hex(e[0]);
        // 4A3 gives effect 4 and parameter 10 * 16 + 3 = 163.
        const int param = hex(e[1]) * 16 + hex(e[2]);
        if (effect == 0xB || effect == 0xD || effect == 0xF) {
            Fail(lineNo, "effect " + std::string(e) + " would change the song's order or timing");
        }
        // For effect E the high digit of the parameter selects the command: E6x loops part of a
        // pattern and EEx delays it. Other E commands are let through.
        if (effect == 0xE && (param >> 4 == 0x6 || param >> 4 == 0xE)) {
            Fail(lineNo, "effect " + std::string(e) + " would change the song's timing");
        }
        // The parameter is hexadecimal, so C40 is full volume (64) and C41 is already too high.
        if (effect == 0xC && param > 64) Fail(lineNo, "volume " + std::string(e) + " is above 64");
        return {effect, param};
    }

    void EndTrack(int lineNo) {
        // The zero test comes first because it guards the modulo. 16 rows fit four times; 48 rows
        // leave a remainder of 16 and are refused.
        if (rows_ == 0 || kModRows % rows_ != 0) {
            Fail(lineNo, "track '" + trackName_ + "' has " + std::to_string(rows_) +
                             " rows, which do not divide 64");
        }
        // A shorter track repeats until it fills the pattern.
        for (int r = rows_; r < kModRows; ++r) {
            // Row r takes row r % rows_: with 16 rows, row 16 copies row 0 and row 35 copies row
            // 3. The source lies in the part that was read, so filling in place does not disturb
            // it.
            track_->at(static_cast<std::size_t>(r)) =
                track_->at(static_cast<std::size_t>(r % rows_));
        }
        tracks_[trackName_] = *track_;
        // Closes the track, so that Line reads directives again and Read does not report a missing
        // 'end'.
        track_.reset();
    }

    // pattern NAME TRACK TRACK TRACK TRACK ('-' for a silent channel)
    void Pattern(const std::vector<std::string>& w, int lineNo) {
        if (w.size() != 2 + kModChannels) Fail(lineNo, "pattern NAME and four tracks ('-' = none)");
        if (!IsName(w[1])) Fail(lineNo, "'" + w[1] + "' cannot be a pattern name");
        if (patterns_.count(w[1]) != 0) Fail(lineNo, "pattern '" + w[1] + "' is already defined");
        ModPattern p{};
        for (std::size_t ch = 0; ch < static_cast<std::size_t>(kModChannels); ++ch) {
            const std::string& name = w[2 + ch];
            if (name == "-") continue;
            const auto t = tracks_.find(name);
            if (t == tracks_.end()) Fail(lineNo, "unknown track '" + name + "'");
            for (std::size_t r = 0; r < static_cast<std::size_t>(kModRows); ++r) {
                // A track is a column, while a pattern is stored row by row, so the channel index
                // comes second. Cells are copied, so a track can serve several channels and
                // patterns.
                p[r][ch] = t->second[r];
            }
        }
        patterns_[w[1]] = p;
    }

    // order NAME... (several order lines append)
    void Order(const std::vector<std::string>& w, int lineNo) {
        for (std::size_t i = 1; i < w.size(); ++i) {
            const auto p = patterns_.find(w[i]);
            if (p == patterns_.end()) Fail(lineNo, "unknown pattern '" + w[i] + "'");
            // Patterns are numbered as they are first played; unplayed ones are not stored.
            auto number = numbers_.find(w[i]);
            if (number == numbers_.end()) {
                // The limit counts patterns that are played. Any number may be defined, as the
                // others never reach song_.
                if (song_.patterns.size() == static_cast<std::size_t>(kModMaxPatterns)) {
                    Fail(lineNo, "more than 64 different patterns");
                }
                // The new number is the pattern's index in song_.patterns, so the two must grow
                // together. It also keeps the highest order entry one below the pattern count, as
                // WriteModule demands.
                number = numbers_.emplace(w[i], static_cast<int>(song_.patterns.size())).first;
                song_.patterns.push_back(p->second);
            }
            if (song_.order.size() == static_cast<std::size_t>(kModOrderSlots)) {
                Fail(lineNo, "the order list is longer than 128 positions");
            }
            song_.order.push_back(number->second);
        }
    }

    // loop: after its last pattern the song goes on from the order position that follows this line
    // rather than from its start.
    void Loop(const std::vector<std::string>& w, int lineNo) {
        if (w.size() != 1) Fail(lineNo, "'loop' stands alone on its line");
        if (loopLine_ != 0) {
            Fail(lineNo,
                 "a second 'loop' (the first is on line " + std::to_string(loopLine_) + ")");
        }
        loopLine_ = lineNo;
        // The current length of the order list is the index that the next order entry will get.
        // After 'order a b' it is 2.
        loopPosition_ = static_cast<int>(song_.order.size());
    }

    // The way back to the loop: a position jump on the last row of the last pattern played. That
    // pattern gets a copy of its own if it also plays earlier, where the jump must not fire.
    void WriteLoop() {
        if (loopLine_ == 0 || loopPosition_ == 0) return;  // from the start: what players do anyway
        // This also keeps the jump target inside the order list, at most position 127.
        if (loopPosition_ == static_cast<int>(song_.order.size())) {
            Fail(loopLine_, "'loop' has no order position after it to come back to");
        }
        // A reference, so that the assignment below changes the order list itself. Adding to
        // song_.patterns does not disturb it, since the order list is a separate vector.
        int& last = song_.order.back();
        if (std::count(song_.order.begin(), song_.order.end(), last) > 1) {
            if (song_.patterns.size() == static_cast<std::size_t>(kModMaxPatterns)) {
                Fail(loopLine_, "no room for a copy of the last pattern to hold the jump back");
            }
            // Example: with order 0 1 2 1 and the loop at position 2, pattern 1 is copied as
            // pattern 3 and the order becomes 0 1 2 3. The jump in pattern 3 then fires at the end
            // and not at position 1.
            song_.patterns.push_back(song_.patterns[static_cast<std::size_t>(last)]);
            last = static_cast<int>(song_.patterns.size()) - 1;
        }
        ModRow& row = song_.patterns[static_cast<std::size_t>(last)][kModRows - 1];
        // Searches from the last channel back. Both fields are tested because effect 0 with a
        // parameter is an arpeggio; only 0 with 0 is an empty effect column.
        const auto free = std::find_if(row.rbegin(), row.rend(), [](const ModCell& c) {
            return c.effect == 0 && c.param == 0;
        });
        if (free == row.rend()) {
            Fail(loopLine_,
                 "the last pattern played needs a channel without an effect on its last row, for "
                 "the jump back to the loop");
        }
        // Effect B jumps to an order position. The cell's note and sample are left alone, so the
        // last row still plays as written.
        free->effect = 0xB;
        free->param = loopPosition_;
    }

    ModSong Finish() {
        if (song_.order.empty()) Fail(0, "no 'order' line: the song plays nothing");
        // This must come before the reference to row 0 is taken: WriteLoop may add a pattern, and
        // the vector's growth would leave that reference dangling.
        WriteLoop();
        // Speed and tempo go on row 0 of the first pattern played, in the first two channels whose
        // effect column is free there.
        ModRow& row = song_.patterns[static_cast<std::size_t>(song_.order[0])][0];
        std::vector<ModCell*> free;
        for (ModCell& c : row) {
            if (c.effect == 0 && c.param == 0) free.push_back(&c);
        }
        // Both settings use effect F, which players tell apart by value: below 32 is ticks per
        // row, from 32 up is beats per minute. The ranges accepted by the 'speed' and 'tempo'
        // lines, 1-31 and 32-255, keep them distinct. The notes in the two cells are kept.
        if (free.size() < 2) {
            Fail(0,
                 "the first pattern played needs two channels without an effect on row 0, "
                 "for speed and tempo");
        }
        *free[0] = ModCell{free[0]->period, free[0]->sample, 0xF, speed_};
        *free[1] = ModCell{free[1]->period, free[1]->sample, 0xF, tempo_};
        return song_;
    }

    ModSong song_;
    // Used when the score has no 'speed' or 'tempo' line; 6 and 125 are ProTracker's usual
    // defaults. Both are written into the module in any case.
    int speed_ = 6;
    int tempo_ = 125;
    std::map<std::string, Alias> aliases_;
    std::map<std::string, Track> tracks_;
    std::map<std::string, ModPattern> patterns_;
    // Pattern name to its index in song_.patterns, for patterns that an order line has played.
    // patterns_ holds all the defined ones.
    std::map<std::string, int> numbers_;
    int loopLine_ = 0;  // 0: no 'loop' line
    int loopPosition_ = 0;
    // The track being read.
    std::optional<Track> track_;
    std::string trackName_;
    int trackLine_ = 0;
    int step_ = 1;
    int trackSample_ = 0;
    // Rows filled so far in the open track, and so the row where the next token starts.
    int rows_ = 0;
};

// Reads a score from the 'tunes' folder under sources and returns the finished module. All
// failures it handles leave as std::runtime_error with the path in the text.
std::vector<std::uint8_t> MakeTune(const std::filesystem::path& sources, std::string_view file) {
    const std::filesystem::path path = sources / "tunes" / file;
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that cannot be opened sets the fail state without end-of-file, so it is reported here
    // and not taken for an empty score.
    if (!in && !in.eof()) throw std::runtime_error("cannot read the score " + path.string());
    const ModSong song = ParseScore(text, path.string());
    // WriteModule checks the finished song and knows no score lines, so its errors carry the path
    // alone.
    try {
        return WriteModule(song);
    } catch (const std::invalid_argument& e) {
        throw std::runtime_error(path.string() + ": " + e.what());
    }
}

}  // namespace

ModSong ParseScore(std::string_view text, std::string_view origin) {
    try {
        return ScoreReader().Read(text);
    } catch (const ScoreError& e) {
        std::string where(origin);
        if (e.line > 0) where += ":" + std::to_string(e.line);
        throw std::runtime_error(where + ": " + e.what);
    }
}

std::vector<std::uint8_t> MakeSceneOneTune(const std::filesystem::path& sources) {
    return MakeTune(sources, "qom5.score");
}

std::vector<std::uint8_t> MakeSceneTwoTune(const std::filesystem::path& sources) {
    return MakeTune(sources, "qom6.score");
}

}  // namespace mkdata
