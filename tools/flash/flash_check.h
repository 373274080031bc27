// Counting flashes in a sequence of screens against WCAG 2.3.1's general-flash and red-flash
// thresholds, on the 4:3 picture a monitor shows.
//
// The method:
// - The picture. Every screen fills the whole 4:3 picture (mode 13h's 320x200 as blocks of 5x6 of
//   the 1600x1200 picture, the text screen's 720x400 fitted to it), so each screen pixel covers its
//   share of the picture whatever the mode. The picture is taken as filling a 1024x768 screen
//   seen from a typical distance, where WCAG takes 341x256 for a 10-degree field: a third of the
//   picture's width and height (a smaller picture shows every flash smaller, which is safer).
// - Cells. The picture is divided into 320x240 square cells (5x5 of the 1600x1200 picture), each
//   about 0.1 degree across. A cell's colour is the area-weighted mean of the linear-light sRGB
//   of the screen pixels it covers, so patterns finer than 0.1 degree average out, as WCAG's
//   exception for fine balanced patterns allows. (A screenshot at 1600x1200 gives the same cells
//   but where the sharp filter blends the text screen's pixel edges.)
// - Light. Relative luminance per ITU-R BT.709 as WCAG defines it: each 8-bit component c
//   linearised (c/255 <= 0.03928: c/255/12.92, else ((c/255 + 0.055)/1.055)^2.4), then
//   L = 0.2126 R + 0.7152 G + 0.0722 B. The red measure is max(0, R - G - B) x 320 with the same
//   linear components, and a colour is saturated red when R / (R + G + B) >= 0.8.
// - Transitions, per cell. A transition is a change between the cell's last turn (its lowest or
//   highest value since its last transition) and now. General: a change of 0.1 (10 % of the
//   maximum relative luminance) or more, the darker state below 0.8. Red: a change of the red
//   measure of more than 20, either state saturated red. A cell's transitions alternate in
//   direction, and each is counted at the retrace where it reaches the threshold; two make a flash.
// - Time. Retraces come 70.086 times a second; the one-second period that ends with a retrace
//   holds the transitions of the retraces at most a second before it (71 retraces). More than
//   three flashes in it is more than six transitions (3.5 flashes: a flicker faster than 3 Hz).
// - Area. Every position of a 10-degree field on the picture is tested, a window of 107x80 cells
//   (535x400 of the 1600x1200 picture). A test's worst second is the most transitions that more
//   than a quarter of a field's cells make in one second; over six fails. With it the tool gives
//   the largest part of any field whose cells make more than six, which must stay within 25 %.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace flash {

// Screens of retraces past this are left out (about six months of a run).
constexpr std::uint64_t kLastRetrace = 1'000'000'000;

// The grid of cells over the 4:3 picture.
constexpr int kCellsAcross = 320;
constexpr int kCellsDown = 240;
// A 10-degree field: a third of the picture each way.
constexpr int kFieldCellsAcross = 107;
constexpr int kFieldCellsDown = 80;
// More than this many cells of a field (a quarter of its 107x80) flash.
constexpr int kFieldCells = kFieldCellsAcross * kFieldCellsDown;
constexpr int kQuarterFieldCells = kFieldCells / 4;
// The 1600x1200 picture the figures name places in: a cell is 5x5 of it.
constexpr int kPictureScale = 5;
// More transitions than this in a second (three flashes) fail.
constexpr int kMostTransitions = 6;

// Where in the 1600x1200 picture.
struct Region {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

// The worst second of one test: `transitions` made by more than a quarter of the field `region`
// (of the fields where they are, the one where most cells make them) in the second that ends
// with retrace `last` (from retrace `first`, or the first screen's). transitions == 0: none.
struct Worst {
    int transitions = 0;
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    Region region;
};

// Retraces [first, last] that lie in a second over the threshold somewhere (from the first
// screen's on).
struct Span {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
};

// The largest part of a field that flashed more than three times in one second: `cells` of its
// kFieldCells, in the second that ends with `retrace`.
struct Share {
    int cells = 0;
    std::uint64_t retrace = 0;
    Region region;
    double Percent() const { return cells * 100.0 / kFieldCells; }
};

struct TestResult {
    Worst worst;
    Share largest;
    std::vector<Span> over;  // merged, in order
    bool Passed() const { return worst.transitions <= kMostTransitions; }
};

// The first retrace of the one-second period that ends with retrace `last`.
std::uint64_t SecondStart(std::uint64_t last);

// One test's counting: per cell, its turns and its transitions of the last second.
class TransitionCounter {
  public:
    enum class Rule { kGeneral, kRed };
    explicit TransitionCounter(Rule rule);

    // A screen at `retrace` begins: transitions older than a second are let go.
    void Begin(std::uint64_t retrace);
    // Cell `cell` (of kCellsAcross x kCellsDown, row by row) has `value` on this screen (`red`:
    // its colour is saturated red, for the red rule); on the first screen, every cell once.
    void Cell(std::uint32_t cell, float value, bool red) {
        if (!started_) {
            turns_[cell] = Turn{value, value, red, red, 0};
        } else if (Transition(turns_[cell], value, red) != 0) {
            Note(cell);
        }
    }
    // The screen is complete: how much of which field has made how many transitions.
    void End();

    const TestResult& Result() const { return result_; }

  private:
    // One cell's last turn: the lowest and highest value since its last transition (only the
    // one it is heading away from after one), and whether that state was saturated red.
    struct Turn {
        float low = 0;
        float high = 0;
        bool lowRed = false;
        bool highRed = false;
        std::int8_t direction = 0;  // +1 the last transition rose, -1 it fell, 0 none yet
    };
    struct Made {
        std::uint32_t retrace;
        std::uint32_t cell;
    };

    int Transition(Turn& turn, float value, bool red) const;
    // A transition of `cell` at this screen.
    void Note(std::uint32_t cell);
    // How many cells have made `level` transitions or more.
    int CellsAt(int level) const;
    // The running sums of the cells that have made `level` transitions or more.
    void Sum(int level);
    // The most cells (of Sum's) in any field, stopping at the first field with more than
    // `enough`; `where` is the first field with that many.
    int Most(int enough, Region& where) const;
    // The first retrace of the one-second period ending with `retrace`, of those checked.
    std::uint64_t From(std::uint64_t retrace) const;
    // Whether more than a quarter of some field has made `level` transitions or more; sets
    // `where` to the first such field.
    bool Reached(int level, Region& where);
    void Count(std::uint32_t cell, int by);

    Rule rule_;
    bool started_ = false;
    std::uint64_t first_ = 0;  // the first screen's retrace
    std::uint64_t retrace_ = 0;
    std::vector<Turn> turns_;
    std::vector<std::uint8_t> counts_;  // per cell, transitions in the last second
    std::array<int, 256> cellsAt_{};    // cells per count
    std::deque<Made> made_;             // the last second's transitions, oldest first
    bool countsChanged_ = false;
    bool over_ = false;               // the last screen's second is over the threshold
    std::vector<std::int32_t> sums_;  // (kCellsAcross + 1) x (kCellsDown + 1) running sums
    TestResult result_;
};

// How the cells along one axis take the screen's pixels: each cell is the mean of the pixels it
// covers, weighted by how much of the cell each covers.
struct BoxTaps {
    struct Tap {
        int source;
        float weight;
    };
    std::vector<int> start;  // per cell, its first tap; one more at the end
    std::vector<Tap> taps;

    static BoxTaps For(int cells, int sources);
};

// Counts the flashes of a sequence of screens, one screen per retrace.
class FlashCheck {
  public:
    FlashCheck();

    // The screen shown at `retrace` (after the previous one's; a screen of a retrace not after
    // the last one's, or past kLastRetrace, is left out): `width` x `height` indices into
    // `palette` (256 RGB triples, 8 bits a component).
    void AddIndexed(std::uint64_t retrace, int width, int height, const std::uint8_t* pixels,
                    const std::array<std::uint8_t, 768>& palette);
    // The same as RGB triples.
    void AddRgb(std::uint64_t retrace, int width, int height, const std::uint8_t* rgb);

    std::uint64_t Screens() const { return screens_; }
    std::uint64_t FirstRetrace() const { return first_; }
    std::uint64_t LastRetrace() const { return last_; }
    const TestResult& General() const { return general_.Result(); }
    const TestResult& Red() const { return red_.Result(); }

  private:
    // The screen at `retrace`, `bytes` a pixel: each cell's mean of the linear light of its
    // pixels (`add` adds a pixel's, weighted), for the cells whose pixels changed (`sameColours`:
    // the pixels mean what they meant on the last screen). False: the screen is left out.
    template <typename AddPixel>
    bool Take(std::uint64_t retrace, int width, int height, const std::uint8_t* pixels, int bytes,
              bool sameColours, AddPixel add);
    void Prepare(int width, int height, int bytes);
    // Screen row `y` resampled across, linear: its sums in the cache of rows.
    template <typename AddPixel>
    const float* Across(const std::uint8_t* pixels, int y, AddPixel add);

    int width_ = 0;
    int height_ = 0;
    int bytes_ = 0;
    BoxTaps across_;
    BoxTaps down_;
    // The last screen, and which of its rows differ from the one before.
    std::vector<std::uint8_t> lastPixels_;
    std::array<std::uint8_t, 768> lastPalette_{};
    std::vector<std::uint8_t> rowChanged_;
    // A few screen rows resampled across (R, G, B of kCellsAcross each), by row.
    static constexpr int kCachedRows = 16;
    std::vector<float> rows_;
    std::array<int, kCachedRows> cachedRow_{};
    // Per cell, its last values.
    std::vector<float> luminance_, redMeasure_;
    std::vector<std::uint8_t> saturated_;

    TransitionCounter general_;
    TransitionCounter red_;
    std::uint64_t screens_ = 0;
    std::uint64_t first_ = 0;
    std::uint64_t last_ = 0;
};

// An 8-bit sRGB component in linear light, as relative luminance takes it.
double Linear(std::uint8_t component);

// The report: what was checked, each test's worst second and where, and the spans over the
// thresholds.
std::string Report(const FlashCheck& check);

}  // namespace flash
