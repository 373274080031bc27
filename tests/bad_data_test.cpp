// Every data file replaced by something broken: each case ends the way the intro defines, reads
// nothing outside a buffer (the sanitizer builds run this too) and writes no file.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "support/test_host.h"

namespace {

using testing_support::DataFolder;
using testing_support::ReadBytes;
using testing_support::Rig;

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

struct Outcome {
    int status;
    std::string console;
};

Outcome RunWith(const std::string& name, const std::optional<std::vector<std::uint8_t>>& bytes) {
    DataFolder folder;
    folder.CopyBuiltData();
    if (bytes) {
        folder.Write(name, *bytes);
    } else {
        folder.Remove(name);
    }
    std::set<std::string> before;
    for (const auto& e : std::filesystem::directory_iterator(folder.Path())) {
        before.insert(e.path().filename().string() + ":" + std::to_string(e.file_size()));
    }
    Outcome outcome;
    {
        Rig rig(folder.Path());
        rig.host.PressAt(60, kEnter);
        rig.host.PressAt(200, kEnter);
        outcome.status = rig.RunIntro();
        outcome.console = rig.host.console;
    }
    std::set<std::string> after;
    for (const auto& e : std::filesystem::directory_iterator(folder.Path())) {
        after.insert(e.path().filename().string() + ":" + std::to_string(e.file_size()));
    }
    EXPECT_EQ(before, after) << "the run wrote into its data folder";
    return outcome;
}

void ExpectEnd(const Outcome& outcome, End end) {
    switch (end) {
        case End::Normal:
            EXPECT_EQ(outcome.status, 0);
            EXPECT_NE(outcome.console.find("Bye For Now\r\n"), std::string::npos)
                << outcome.console;
            break;
        case End::MissingPicture:
            EXPECT_EQ(outcome.status, 0);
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
            std::snprintf(prefix, sizeof prefix, "Runtime error %03d at ", code);
            EXPECT_EQ(outcome.console.rfind(prefix, 0), 0U) << outcome.console;
            break;
        }
    }
}

std::vector<std::uint8_t> Built(const std::string& name) {
    return ReadBytes(std::filesystem::path(ZUV_DATA_DIR) / name);
}

std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> bytes, std::size_t size) {
    bytes.resize(std::min(size, bytes.size()));
    return bytes;
}

std::vector<std::uint8_t> Random(std::size_t size, std::uint32_t seed) {
    std::vector<std::uint8_t> bytes(size);
    for (auto& b : bytes) {
        seed = seed * 1664525U + 1013904223U;
        b = static_cast<std::uint8_t>(seed >> 24);
    }
    return bytes;
}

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
    for (const std::size_t b : boundaries) {
        cases.push_back({"cut at " + std::to_string(b), Cut(good, b)});
        if (b > 0) cases.push_back({"cut at " + std::to_string(b - 1), Cut(good, b - 1)});
    }
    auto longer = good;
    longer.push_back(0x5A);
    cases.push_back({"one byte longer", longer});
    auto muchLonger = good;
    muchLonger.resize(good.size() * 4 + 100000, 0xC3);
    cases.push_back({"much longer", muchLonger});
    cases.push_back({"all 0x00", std::vector<std::uint8_t>(good.size(), 0x00)});
    cases.push_back({"all 0xFF", std::vector<std::uint8_t>(good.size(), 0xFF)});
    cases.push_back({"random", Random(good.size(), 7)});
    return cases;
}

TEST(BadData, FlightPath) {
    const auto good = Built("qom1.zuv");
    ASSERT_EQ(good.size(), 31260U);
    for (const FileCase& c : BrokenForms(good, {2, 4, 12, 31256})) {
        SCOPED_TRACE(c.what);
        End end = End::Normal;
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
    std::vector<FileCase> cases = BrokenForms(good, {1, 2, 2 + 320, 2 + 39 * 320});
    cases.push_back({"width 0", std::vector<std::uint8_t>{0, 20}});
    cases.push_back({"height 0", std::vector<std::uint8_t>{16, 0}});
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
            const std::size_t glyph = std::size_t{(*c.bytes)[0]} * (*c.bytes)[1];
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

TEST(BadData, Pictures) {
    for (const std::string name : {"qom4.zuv", "qom7.zuv"}) {
        const auto good = Built(name);
        ASSERT_EQ(good.size(), 64768U);
        for (const FileCase& c : BrokenForms(good, {3, 768, 769, 1000, 64767})) {
            SCOPED_TRACE(name + ": " + c.what);
            End end = End::Normal;  // short pictures are no error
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
            ExpectEnd(RunWith(name, c.bytes), End::Normal);  // a scene without music at worst
        }
    }
}

}  // namespace
