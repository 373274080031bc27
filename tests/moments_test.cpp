// The intro's moments as a session reports them: each caption's words at the retrace whose screen
// begins its wipe, as the back buffer holds them then; the lines the text screen is given.
#include "moments/moments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "scenes/captions.h"
#include "session/options.h"
#include "session/session.h"
#include "support/test_host.h"
#include "vga/pixels.h"

namespace {

using moments::MomentKind;
using testing_support::DataFolder;

// Scene one's caption page: rows 160 to 199 of the back buffer, which the wipe brings onto the
// screen.
constexpr std::size_t kCaptionPageStart = 160 * 320;
constexpr std::size_t kCaptionPageBytes = 40 * 320;

struct Said {
    MomentKind kind;
    std::uint64_t retrace;
    int slot;
    std::string text;
};

// A run on the headless clock that keeps the moments reported and, while scene one runs, the
// retraces at which its caption page changed; at each caption's retrace it draws the caption's
// words onto a cleared page as the intro does and compares that with the page the intro drew.
class CaptionWatcher : public hosts::Frontend {
  public:
    bool Pass(std::uint64_t, std::uint64_t, std::span<const std::int16_t>) override { return true; }
    std::uint64_t UnpacedFrameEnd(std::uint64_t nowUs) override { return nowUs + 10000; }
    void Reached(const moments::Moment& moment) override {
        said.push_back({moment.kind, moment.retrace, moment.a, std::string(moment.text)});
        if (moment.kind == MomentKind::kTune && moment.a == 0) sceneOne_ = true;
        if (moment.kind == MomentKind::kStop) sceneOne_ = false;
        if (moment.kind == MomentKind::kCaption) due_ = said.back();
    }
    bool ShowScreen(const platform::VgaAdapter& /*vga*/, std::uint64_t number) override {
        vga::Page buffer = vga::BackBuffer();
        if (!sceneOne_ || buffer == nullptr) return true;
        std::uint8_t* page = buffer + kCaptionPageStart;
        const std::vector<std::uint8_t> shown(page, page + kCaptionPageBytes);
        if (!last_.empty() && shown != last_) {
            changes.push_back(number);
            if (std::all_of(shown.begin(), shown.end(), [](auto b) { return b == 0; })) {
                cleared.push_back(number);
            }
        }
        last_ = shown;
        if (due_ && due_->retrace == number) {
            std::fill(page, page + kCaptionPageBytes, std::uint8_t{0});
            scenes::DrawCaption(due_->text);
            if (!std::equal(shown.begin(), shown.end(), page)) {
                ADD_FAILURE() << "retrace " << number << ": the page does not show \"" << due_->text
                              << "\"";
            }
            std::copy(shown.begin(), shown.end(), page);
            ++checked;
        }
        return true;
    }

    std::vector<Said> OfKind(MomentKind kind) const {
        std::vector<Said> out;
        for (const Said& s : said) {
            if (s.kind == kind) out.push_back(s);
        }
        return out;
    }

    std::vector<Said> said;
    std::vector<std::uint64_t> changes;  // retraces of scene one whose caption page is new
    std::vector<std::uint64_t> cleared;  // of those, the ones whose page is black
    int checked = 0;

  private:
    bool sceneOne_ = false;
    std::optional<Said> due_;
    std::vector<std::uint8_t> last_;
};

std::string ReadAll(std::FILE* file) {
    std::string text;
    std::rewind(file);
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) text += static_cast<char>(c);
    return text;
}

// Every caption wiped in is reported once, with its words, at the retrace whose screen begins its
// wipe (a key ends the scene and its captions; after 256 the caption numbers come round again;
// unpaced frames fall on no known retrace, so none is reported); every line the text screen is
// given is reported as the console writes it, and what lands on the graphics screen is not.
TEST(Moments, CaptionsWithTheirWordsAndTheTextScreensLines) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* removed;  // a data file taken away (nullptr: none)
        std::size_t captions;
        bool consoleOnTextScreen;
    };
    const std::vector<Case> cases = {
        {"every caption", {"--keys", "auto"}, nullptr, 28, true},
        {"a key in the fourth caption", {"--keys", "400:Enter,700:Esc"}, nullptr, 4, true},
        {"the numbers come round", {"--keys", "25900:Enter,26000:Esc"}, nullptr, 31, true},
        {"unpaced", {"--unpaced", "--keys", "400:Enter,700:Esc"}, nullptr, 0, true},
        {"Ctrl-Break in the fifth", {"--keys", "500:CtrlBreak"}, nullptr, 5, false},
        {"no picture", {"--keys", ""}, "qom7.zuv", 0, true},
        {"no music driver", {"--keys", ""}, "qom3.zuv", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DataFolder folder;
        folder.CopyBuiltData();
        if (c.removed != nullptr) folder.Remove(c.removed);
        std::vector<std::string> args = {"--headless", "--seed", "1996"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::string error;
        const std::optional<hosts::Options> options = hosts::ParseOptions(args, error);
        ASSERT_TRUE(options) << error;
        std::FILE* console = std::tmpfile();
        ASSERT_NE(console, nullptr);
        CaptionWatcher watcher;
        {
            hosts::Session session(*options, folder.Path().string(), false);
            session.EchoConsoleTo(console);
            session.Run(watcher);
        }
        const std::string text = ReadAll(console);
        std::fclose(console);

        const std::vector<Said> captions = watcher.OfKind(MomentKind::kCaption);
        EXPECT_EQ(captions.size(), c.captions);
        EXPECT_EQ(watcher.checked, static_cast<int>(captions.size()));
        // Every new page of scene one is a caption said at its retrace, or the black of a slot
        // that draws nothing (unpaced, the pages change unsaid).
        const bool paced = std::count(c.args.begin(), c.args.end(), "--unpaced") == 0;
        EXPECT_EQ(watcher.changes.empty(), c.removed != nullptr);  // scene one ran
        for (const std::uint64_t n : paced ? watcher.changes : std::vector<std::uint64_t>{}) {
            const bool said = std::any_of(captions.begin(), captions.end(),
                                          [n](const Said& s) { return s.retrace == n; });
            const bool black = std::count(watcher.cleared.begin(), watcher.cleared.end(), n) > 0;
            EXPECT_TRUE(said || black) << "the caption page changed unsaid at retrace " << n;
        }

        std::string lines;
        for (const Said& line : watcher.OfKind(MomentKind::kLine)) lines += line.text + "\r\n";
        if (c.consoleOnTextScreen) {
            EXPECT_FALSE(text.empty());
            // The console's text, a last line without its end given one.
            EXPECT_EQ(lines, text.ends_with("\r\n") ? text : text + "\r\n");
        } else {
            EXPECT_EQ(lines, "") << "the console said " << text;
        }
    }
}

}  // namespace
