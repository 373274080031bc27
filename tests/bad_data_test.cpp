// Every data file replaced by something broken: each case ends the way the intro defines, reads
// nothing outside a buffer (the sanitizer builds run this too) and writes no file.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "support/driver_files.h"
#include "support/test_host.h"

namespace {

using testing_support::DataFolder;
using testing_support::ReadBytes;
using testing_support::Rig;

// The pair is the character code 13 (carriage return) with 0x1C, the PC keyboard's scan code for
// Enter.
constexpr platform::Key kEnter{13, 0x1C};

// What a run can end in.
enum class End {
    Normal,          // status 0 and the three closing lines
    MissingPicture,  // status 0 and "Couldn't find PictureFile"
    NotFound,        // run-time error 2
    PastEnd,         // run-time error 100
    NoHeap,          // run-time error 203
    Range,           // run-time error 201: a font header beyond the glyph size limit
};

// Holds copies of what a run left behind, because the Rig that produced them is destroyed before
// RunWith returns.
struct Outcome {
    int status;
    std::string console;
    bool quietAtTheEnd;  // nothing sounded during the closing ramp, after the driver was freed
};

// The closing ramp: 63 steps of 20 ms, the last time that passes in a run that ends normally.
constexpr std::size_t kClosingRampSamples = 63 * 20 * 48 * 2;

// Runs the intro in a fresh folder where one file is damaged. An absent `bytes` deletes the file,
// while an empty vector writes a file of length zero; the two can end differently, as error 2
// against error 100 for the flight path.
Outcome RunWith(const std::string& name, const std::optional<std::vector<std::uint8_t>>& bytes) {
    DataFolder folder;
    folder.CopyBuiltData();
    if (bytes) {
        folder.Write(name, *bytes);
    } else {
        folder.Remove(name);
    }
    // The listing is taken after the damage, so the replaced or removed file belongs to the
    // baseline. Each entry joins name and size, so a file that is created, deleted or resized
    // changes the set.
    std::set<std::string> before;
    for (const auto& e : std::filesystem::directory_iterator(folder.Path())) {
        before.insert(e.path().filename().string() + ":" + std::to_string(e.file_size()));
    }
    Outcome outcome;
    {
        // The inner scope destroys the rig before the folder is listed again, so files written
        // while it is torn down count too.
        Rig rig(folder.Path());
        rig.host.keepSound = true;
        rig.host.PressAt(60, kEnter);
        rig.host.PressAt(200, kEnter);
        outcome.status = rig.RunIntro();
        outcome.console = rig.host.console;
        const std::vector<std::int16_t>& sound = rig.host.sound;
        // Checks the last 63 * 20 * 48 * 2 = 120960 samples. The min keeps the start inside a
        // shorter recording, and an empty one counts as quiet. The value is also formed for runs
        // that stopped early, but ExpectEnd looks at it for a normal end alone.
        outcome.quietAtTheEnd = std::all_of(
            sound.end() - static_cast<long>(std::min(sound.size(), kClosingRampSamples)),
            sound.end(), [](std::int16_t sample) { return sample == 0; });
    }
    std::set<std::string> after;
    for (const auto& e : std::filesystem::directory_iterator(folder.Path())) {
        after.insert(e.path().filename().string() + ":" + std::to_string(e.file_size()));
    }
    // EXPECT rather than ASSERT: a fatal assertion needs a void function, and the outcome is still
    // wanted by ExpectEnd.
    EXPECT_EQ(before, after) << "the run wrote into its data folder";
    return outcome;
}

// A normal end and the missing-picture stop both give status 0, so the console text is what tells
// them apart.
void ExpectEnd(const Outcome& outcome, End end) {
    switch (end) {
        case End::Normal:
            EXPECT_EQ(outcome.status, 0);
            EXPECT_NE(outcome.console.find("Bye For Now\r\n"), std::string::npos)
                << outcome.console;
            EXPECT_TRUE(outcome.quietAtTheEnd);
            break;
        case End::MissingPicture:
            EXPECT_EQ(outcome.status, 0);
            // Compared as a whole: any other output, even a line end after the message, fails the
            // case.
            EXPECT_EQ(outcome.console, "Couldn't find PictureFile");
            break;
        case End::NotFound:
        case End::PastEnd:
        case End::NoHeap:
        case End::Range: {
            const int code = end == End::NotFound  ? 2
                             : end == End::PastEnd ? 100
                             : end == End::NoHeap  ? 203
                                                   : 201;
            EXPECT_EQ(outcome.status, code);
            char prefix[32];
            // The code is padded to three digits, so 2 gives "Runtime error 002 at ". With a start
            // position of 0, rfind can match at the front alone, which makes the next check a
            // prefix test; the place printed after "at" is left open.
            std::snprintf(prefix, sizeof prefix, "Runtime error %03d at ", code);
            EXPECT_EQ(outcome.console.rfind(prefix, 0), 0U) << outcome.console;
            break;
        }
    }
}

std::vector<std::uint8_t> Built(const std::string& name) {
    return ReadBytes(std::filesystem::path(ZUV_DATA_DIR) / name);
}

// Takes its own copy, so the good bytes stay whole for the next case. The min stops resize from
// padding with zeros when `size` lies beyond the end.
std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> bytes, std::size_t size) {
    bytes.resize(std::min(size, bytes.size()));
    return bytes;
}

// A linear congruential generator in wrapping 32-bit arithmetic. It gives the high byte, since the
// low bits of such a generator repeat after short periods. The same seed gives the same bytes in
// every run: seed 7 starts with 0x3D.
std::vector<std::uint8_t> Random(std::size_t size, std::uint32_t seed) {
    std::vector<std::uint8_t> bytes(size);
    for (auto& b : bytes) {
        seed = seed * 1664525U + 1013904223U;
        b = static_cast<std::uint8_t>(seed >> 24);
    }
    return bytes;
}

// `what` names the case in failure messages through SCOPED_TRACE; without a value in `bytes` the
// file is deleted.
struct FileCase {
    std::string what;
    std::optional<std::vector<std::uint8_t>> bytes;
};

// The usual ways to break a file of `complete` bytes whose fields end at `boundaries`.
std::vector<FileCase> BrokenForms(const std::vector<std::uint8_t>& good,
                                  const std::vector<std::size_t>& boundaries) {
    std::vector<FileCase> cases = {
        {"missing", std::nullopt},
        {"empty", std::vector<std::uint8_t>{}},
        {"one byte", std::vector<std::uint8_t>{good.empty() ? std::uint8_t{0} : good[0]}},
    };
    // Each boundary gives a cut exactly there and one a byte earlier, inside the field: 4 gives
    // files of 4 and 3 bytes. The b > 0 test keeps b - 1 from wrapping to a huge size, for which
    // Cut would return the complete file.
    for (const std::size_t b : boundaries) {
        cases.push_back({"cut at " + std::to_string(b), Cut(good, b)});
        if (b > 0) cases.push_back({"cut at " + std::to_string(b - 1), Cut(good, b - 1)});
    }
    auto longer = good;
    longer.push_back(0x5A);
    cases.push_back({"one byte longer", longer});
    // Four times the good size plus 100000, so the flight path grows from 31260 to 225040 bytes,
    // the added ones all 0xC3.
    auto muchLonger = good;
    muchLonger.resize(good.size() * 4 + 100000, 0xC3);
    cases.push_back({"much longer", muchLonger});
    // These last three keep the good length, so it is the content and not a missing byte that is
    // put to the test.
    cases.push_back({"all 0x00", std::vector<std::uint8_t>(good.size(), 0x00)});
    cases.push_back({"all 0xFF", std::vector<std::uint8_t>(good.size(), 0xFF)});
    cases.push_back({"random", Random(good.size(), 7)});
    return cases;
}

TEST(BadData, FlightPath) {
    const auto good = Built("qom1.zuv");
    // 2605 points of 12 bytes each. With point k in record 3k, that is 7815 records of 4 bytes,
    // and the cut at 31256 drops exactly the last one.
    ASSERT_EQ(good.size(), 31260U);
    for (const FileCase& c : BrokenForms(good, {2, 4, 12, 31256})) {
        SCOPED_TRACE(c.what);
        End end = End::Normal;
        // Whether the file exists is settled before its size is read through the optional. Content
        // plays no part: every file of full length or more must end normally, whatever coordinates
        // it holds.
        if (!c.bytes) {
            end = End::NotFound;
        } else if (c.bytes->size() < good.size()) {
            end = End::PastEnd;
        }
        ExpectEnd(RunWith("qom1.zuv", c.bytes), end);
    }
}

TEST(BadData, Font) {
    const auto good = Built("QOM2.zuv");
    ASSERT_EQ(good.size(), 2U + 40 * 16 * 20);
    // The cuts fall inside the header, after it, after the first glyph, and before the last of the
    // 40.
    std::vector<FileCase> cases = BrokenForms(good, {1, 2, 2 + 320, 2 + 39 * 320});
    // With a zero in either dimension a glyph has no bytes, so this two-byte file is complete and
    // the run ends normally.
    cases.push_back({"width 0", std::vector<std::uint8_t>{0, 20}});
    cases.push_back({"height 0", std::vector<std::uint8_t>{16, 0}});
    // 25500 bytes per glyph pass the 32767 limit, but 40 of them do not fit the heap. The file has
    // its full length, so a shortage of bytes cannot be what stops the run.
    cases.push_back({"width 255 height 100", std::vector<std::uint8_t>(2 + 40 * 25500, 1)});
    (*cases.back().bytes)[0] = 255;
    (*cases.back().bytes)[1] = 100;
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.what);
        End end = End::Normal;
        if (!c.bytes) {
            end = End::NotFound;
        } else if (c.bytes->size() < 2) {
            end = End::PastEnd;
        } else {
            // The expected end is worked out from the header the case really holds, so random and
            // constant fills need no special entry. The tests below follow LoadFont's order: size
            // limit, then heap, then glyph bytes. All 0xFF gives 255 * 255 = 65025 and ends as
            // Range, although its file is also far too short.
            const std::size_t glyph = std::size_t{(*c.bytes)[0]} * (*c.bytes)[1];
            // Each glyph is charged in whole units of 16 bytes: 25500 becomes 25504, or 1020160
            // for all 40. The good font's 320 stays 320, and 12800 + 64000 + 40000 = 116800 stays
            // below the limit of 256000.
            const std::size_t charged = 40 * ((glyph + 15) / 16 * 16);
            if (glyph > 32767) {
                end = End::Range;
            } else if (charged + 64000 + 40000 > 256000) {
                end = End::NoHeap;
            } else if (c.bytes->size() < 2 + 40 * glyph) {
                end = End::PastEnd;
            }
        }
        ExpectEnd(RunWith("QOM2.zuv", c.bytes), end);
    }
}

TEST(BadData, MusicDriver) {
    const auto good = Built("qom3.zuv");
    // The first 14 bytes are the entry table, seven 16-bit offsets. A file cut at 13 must end with
    // error 100, while one cut at exactly 14 has a table without a body and must still end
    // normally.
    for (const FileCase& c : BrokenForms(good, {2, 13, 14, 15, 0x40 + 14, good.size() - 1})) {
        SCOPED_TRACE(c.what);
        End end = End::Normal;  // a broken body only makes the driver silent
        if (!c.bytes) {
            end = End::NotFound;
        } else if (c.bytes->size() < 14) {
            end = End::PastEnd;
        }
        ExpectEnd(RunWith("qom3.zuv", c.bytes), end);
    }
}

// Entry tables whose entries point anywhere, and gates with a bit flipped, behind which the player
// stands as in every run: a driver that plays wrongly, or not at all, or plays on when it should
// stop, but never a crash, and silence once the driver's block is freed.
TEST(BadData, MusicDriverEntries) {
    using testing_support::DriverEntry;
    using testing_support::DriverTable;
    using Body = std::vector<std::uint8_t>;
    // The offset is a function of the entry's number because some places are relative to the entry
    // being damaged, such as one byte past it or its neighbour.
    struct Place {
        const char* what;
        std::function<std::uint16_t(std::size_t entry)> offset;
    };
    // The modulo 6 keeps neighbours among gates 0 to 5: the gate after 5 is 0, and (k + 5) % 6
    // steps back by one, from 0 to 5. Entry 6 is the status block; for it the two formulas give
    // gates 1 and 5.
    const Place places[] = {
        {"0", [](std::size_t) { return std::uint16_t{0}; }},
        {"odd", [](std::size_t k) { return static_cast<std::uint16_t>(DriverEntry(k) + 1); }},
        {"at the block's last bytes", [](std::size_t) { return std::uint16_t{39998}; }},
        {"past the block", [](std::size_t) { return std::uint16_t{40000}; }},
        {"at 65535", [](std::size_t) { return std::uint16_t{65535}; }},
        {"at the status block", [](std::size_t) { return DriverEntry(6); }},
        {"at the next gate", [](std::size_t k) { return DriverEntry((k + 1) % 6); }},
        {"at the previous gate", [](std::size_t k) { return DriverEntry((k + 5) % 6); }},
    };
    std::vector<FileCase> cases;
    for (std::size_t k = 0; k < music::kDriverEntries; ++k) {
        for (const Place& place : places) {
            const std::uint16_t offset = place.offset(k);
            cases.push_back({"entry " + std::to_string(k) + " " + place.what,
                             testing_support::DamagedDriverFile(
                                 [&](DriverTable& table, Body&) { table[k] = offset; })});
        }
    }
    // Replaces the whole table and leaves the body alone, for damage that involves several entries
    // at once.
    const auto table = [](const char* what, const DriverTable& entries) {
        return FileCase{
            what, testing_support::DamagedDriverFile([&](DriverTable& t, Body&) { t = entries; })};
    };
    const auto entry = DriverEntry;
    cases.push_back(
        table("stop and unload at 0", {entry(0), entry(1), entry(2), entry(3), 0, 0, entry(6)}));
    cases.push_back(table("stop and unload start the tune again",
                          {entry(0), entry(1), entry(2), entry(3), entry(3), entry(3), entry(6)}));
    cases.push_back(table("start and stop swapped",
                          {entry(0), entry(1), entry(2), entry(4), entry(3), entry(5), entry(6)}));
    cases.push_back(table("stop and unload swapped",
                          {entry(0), entry(1), entry(2), entry(3), entry(5), entry(4), entry(6)}));
    cases.push_back(table("set-up calls swapped",
                          {entry(1), entry(0), entry(2), entry(3), entry(4), entry(5), entry(6)}));
    cases.push_back(table("every entry reversed",
                          {entry(6), entry(5), entry(4), entry(3), entry(2), entry(1), entry(0)}));
    cases.push_back(table("every entry at the status block",
                          {entry(6), entry(6), entry(6), entry(6), entry(6), entry(6), entry(6)}));
    // Stops before entry 6, which is the status block and not a gate. One bit is flipped in byte 0
    // or byte 3 of each gate, giving twelve cases.
    for (std::size_t k = 0; k < 6; ++k) {
        for (const std::size_t byte : {std::size_t{0}, std::size_t{3}}) {
            cases.push_back(
                {"gate " + std::to_string(k) + " byte " + std::to_string(byte) + " flipped",
                 testing_support::DamagedDriverFile(
                     [&](DriverTable&, Body& body) { body[entry(k) + byte] ^= 0x04; })});
        }
    }
    // The status block the player is prepared for, elsewhere than entry 6: odd, or in zeros.
    for (const std::uint16_t operand : {std::uint16_t{0x81}, std::uint16_t{0x180}}) {
        cases.push_back({"prepared for " + std::to_string(operand),
                         testing_support::DamagedDriverFile([&](DriverTable&, Body& body) {
                             // The operand is stored low byte first: 0x180 becomes 0x80 and then
                             // 0x01. The case names show it in decimal, as 129 and 384.
                             body[entry(0) + 4] = static_cast<std::uint8_t>(operand & 0xFF);
                             body[entry(0) + 5] = static_cast<std::uint8_t>(operand >> 8);
                         })});
    }
    // Every case must end normally, which includes ExpectEnd's check for silence in the closing
    // ramp, even where the stop entry starts the tune again.
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectEnd(RunWith("qom3.zuv", c.bytes), End::Normal);
    }
}

TEST(BadData, Pictures) {
    // The std::string copy matters: name == "qom4.zuv" below then compares text and not pointers.
    for (const std::string name : {"qom4.zuv", "qom7.zuv"}) {
        const auto good = Built(name);
        ASSERT_EQ(good.size(), 64768U);
        // The cuts fall after one colour, at the end of the palette, one byte into the image,
        // further into it, and one byte before its end.
        for (const FileCase& c : BrokenForms(good, {3, 768, 769, 1000, 64767})) {
            SCOPED_TRACE(name + ": " + c.what);
            End end = End::Normal;  // short pictures are no error
            // LoadPictureToBuffer opens "qom4.zuv" without an existence test, so its absence is a
            // run-time error; the other picture's absence must give the message and status 0.
            if (!c.bytes) end = name == "qom4.zuv" ? End::NotFound : End::MissingPicture;
            ExpectEnd(RunWith(name, c.bytes), end);
        }
    }
}

TEST(BadData, Tunes) {
    for (const std::string name : {"qom5.zuv", "qom6.zuv"}) {
        const auto good = Built(name);
        for (const FileCase& c : BrokenForms(good, {20, 950, 1084, 1084 + 1024, good.size() / 2})) {
            SCOPED_TRACE(name + ": " + c.what);
            // No exception for the missing file here: unlike the path, font and driver, an absent
            // tune must not stop the run.
            ExpectEnd(RunWith(name, c.bytes), End::Normal);  // a scene without music at worst
        }
    }
}

}  // namespace
