// Counting flashes in a sequence of screens against WCAG 2.3.1's thresholds.
#include "flash_check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/clock.h"
#include "session/options.h"

namespace flash {

namespace {

constexpr std::size_t kCells = static_cast<std::size_t>(kCellsAcross) * kCellsDown;
constexpr std::uint64_t kSecondUs = 1'000'000;

// The thresholds, with room for the rounding of a mean of floats: a change of exactly 0.1 is a
// general transition, one of exactly 20 is not a red one.
constexpr float kLuminanceChange = 0.1F - 1e-6F;
// Tested against the darker end of a change alone. A swing from 0.85 to 1.0 is larger than 0.1,
// yet it doesn't count because its darker end isn't below 0.8.
constexpr float kDarkerBelow = 0.8F - 1e-6F;
constexpr float kRedChange = 20.0F + 1e-3F;

// BT.709's luma weights on linear light, as relative luminance takes them.
constexpr float kRedWeight = 0.2126F;
constexpr float kGreenWeight = 0.7152F;
constexpr float kBlueWeight = 0.0722F;

// Holds the 256 possible component values as linear light, so that a pixel costs a lookup instead
// of a call to pow.
struct LinearTable {
    std::array<float, 256> value{};
    LinearTable() {
        for (int c = 0; c < 256; ++c) {
            value[static_cast<std::size_t>(c)] =
                static_cast<float>(Linear(static_cast<std::uint8_t>(c)));
        }
    }
};

// Built on the first call and shared by both kinds of screen afterwards.
const LinearTable& Linearised() {
    static const LinearTable table;
    return table;
}

// Two transitions make one flash, so an odd count ends in a half: 7 gives "3.5 flashes (7
// transitions)", 2 gives "1 flash (2 transitions)".
std::string Flashes(int transitions) {
    char text[64];
    if (transitions == 0) return "no flash";
    const char* half = transitions % 2 != 0 ? ".5" : "";
    std::snprintf(text, sizeof text, "%d%s flash%s (%d transition%s)", transitions / 2, half,
                  transitions == 2 ? "" : "es", transitions, transitions == 1 ? "" : "s");
    return text;
}

std::string Retraces(std::uint64_t first, std::uint64_t last) {
    return "retraces " + std::to_string(first) + "-" + std::to_string(last) + " (" +
           hosts::WhenText(first) + "-" + hosts::WhenText(last) + ")";
}

std::string Field(const Region& region) {
    return "the field at " + std::to_string(region.x) + "," + std::to_string(region.y) + " " +
           std::to_string(region.w) + "x" + std::to_string(region.h);
}

std::string TestLines(const char* name, const TestResult& result) {
    std::string text = std::string(name) + ": " + (result.Passed() ? "pass" : "FAIL") + "\n";
    const Worst& worst = result.worst;
    if (worst.transitions == 0) {
        text += "  worst second: no flash over a quarter of any field\n";
    } else {
        text += "  worst second: " + Flashes(worst.transitions) + " over a quarter of " +
                Field(worst.region) + ", " + Retraces(worst.first, worst.last) + "\n";
    }
    const Share& largest = result.largest;
    // Stays zero until some cell goes past the permitted transitions within a second. There is
    // then no region or retrace to print.
    if (largest.cells == 0) {
        text += "  more than 3 flashes in a second: nowhere\n";
    } else {
        char percent[32];
        std::snprintf(percent, sizeof percent, "%.1f %%", largest.Percent());
        text += "  more than 3 flashes in a second: at most " + std::string(percent) +
                " of a field (over 25 % fails), " + Field(largest.region) + ", the second to " +
                "retrace " + std::to_string(largest.retrace) + " (" +
                hosts::WhenText(largest.retrace) + ")\n";
    }
    for (const Span& span : result.over) {
        text += "  over the threshold: " + Retraces(span.first, span.last) + "\n";
    }
    return text;
}

}  // namespace

// Takes an 8-bit component to linear light in 0..1. Component 10 is 0.0392 and still on the
// straight part, giving about 0.0030; 11 is 0.0431 and takes the power curve.
double Linear(std::uint8_t component) {
    const double c = component / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Steps back while the earlier retrace is at most a second before the last, with exactly one
// second included. If retraces were 20,000 us apart, 100 would give 50. It stops at retrace 0.
std::uint64_t SecondStart(std::uint64_t last) {
    const std::uint64_t end = platform::RetraceTimeUs(last);
    std::uint64_t first = last;
    while (first > 0 && end - platform::RetraceTimeUs(first - 1) <= kSecondUs) --first;
    return first;
}

// The sums table has one more row and column than the grid. Its top row and left column stay zero,
// so that Most needs no special case for fields at the edge.
TransitionCounter::TransitionCounter(Rule rule)
    : rule_(rule),
      turns_(kCells),
      counts_(kCells, 0),
      sums_(static_cast<std::size_t>(kCellsAcross + 1) * (kCellsDown + 1), 0) {
    // Every cell starts with a count of 0. Count then moves cells between these buckets, so their
    // total stays kCells.
    cellsAt_[0] = static_cast<int>(kCells);
}

// Follows one cell's extremes and returns 1 for a rise, -1 for a fall and 0 for neither. Change is
// measured from the last extreme, not from the previous screen, so slow drifts add up: after a
// rise to 0.60, the values 0.56, 0.52 and 0.49 give a fall at 0.49, which is 0.11 below the high.
int TransitionCounter::Transition(Turn& turn, float value, bool red) const {
    // A direction of 0 means no transition yet, so both extremes are followed. After a rise the
    // high alone moves, after a fall the low alone. The red flag must travel with the extreme it
    // was seen at.
    if (turn.direction >= 0 && value > turn.high) {
        turn.high = value;
        turn.highRed = red;
    }
    if (turn.direction <= 0 && value < turn.low) {
        turn.low = value;
        turn.lowRed = red;
    }
    const bool general = rule_ == Rule::kGeneral;
    // For a rise the darker end is the old low; for a fall, below, it is the new value. The red
    // rule instead asks that either end be a saturated red.
    const bool rises = general ? value - turn.low >= kLuminanceChange && turn.low < kDarkerBelow
                               : value - turn.low > kRedChange && (turn.lowRed || red);
    // A cell already rising can't rise again, so transitions alternate and a long climb counts
    // once. The low may be stale while rising, which does no harm because this test ignores it
    // then.
    if (turn.direction <= 0 && rises) {
        turn.direction = 1;
        turn.high = value;
        turn.highRed = red;
        return 1;
    }
    const bool falls = general ? turn.high - value >= kLuminanceChange && value < kDarkerBelow
                               : turn.high - value > kRedChange && (turn.highRed || red);
    if (turn.direction >= 0 && falls) {
        turn.direction = -1;
        turn.low = value;
        turn.lowRed = red;
        return -1;
    }
    return 0;
}

// The one place a cell's count changes, which keeps the buckets of cellsAt_ in step with counts_.
// The flag tells End that its results may differ from the last screen's.
void TransitionCounter::Count(std::uint32_t cell, int by) {
    std::uint8_t& count = counts_[cell];
    --cellsAt_[count];
    count = static_cast<std::uint8_t>(count + by);
    ++cellsAt_[count];
    countsChanged_ = true;
}

// Entries are appended in retrace order, which lets Begin expire them from the front. Each one
// added here is taken off the count again there.
void TransitionCounter::Note(std::uint32_t cell) {
    // At most one transition a screen: a cell's count stays within a second's retraces.
    made_.push_back({static_cast<std::uint32_t>(retrace_), cell});
    Count(cell, 1);
}

// Keeps a window from reaching back before the first screen: with a first screen at retrace 60, a
// second that ends at 65 starts at 60.
std::uint64_t TransitionCounter::From(std::uint64_t retrace) const {
    return std::max(SecondStart(retrace), first_);
}

// Must run before the screen's cells are counted, as it sets the retrace that Note records and
// drops transitions that have aged out.
void TransitionCounter::Begin(std::uint64_t retrace) {
    if (!started_) first_ = retrace;
    retrace_ = retrace;
    const std::uint64_t now = platform::RetraceTimeUs(retrace);
    // A transition exactly one second old still counts, the same limit as in SecondStart. At
    // 1,500,000 us one made at 500,000 stays and one made at 499,999 goes.
    while (!made_.empty() && now - platform::RetraceTimeUs(made_.front().retrace) > kSecondUs) {
        Count(made_.front().cell, -1);
        made_.pop_front();
    }
}

// Counts the cells with at least this many transitions from the buckets, without a pass over the
// grid. No field can hold more than this, which lets callers skip a search.
int TransitionCounter::CellsAt(int level) const {
    int cells = 0;
    for (std::size_t c = static_cast<std::size_t>(level); c < cellsAt_.size(); ++c) {
        cells += cellsAt_[c];
    }
    return cells;
}

// Builds a summed-area table of the cells at or above the level, so that Most can count a field of
// any position with four reads. The table is good for this level until the next call.
void TransitionCounter::Sum(int level) {
    // sums_[y][x] holds the cells above and left of cell (x, y).
    const std::size_t stride = kCellsAcross + 1;
    for (std::size_t y = 0; y < kCellsDown; ++y) {
        std::int32_t row = 0;
        const std::uint8_t* line = &counts_[y * kCellsAcross];
        const std::int32_t* above = &sums_[y * stride];
        std::int32_t* out = &sums_[(y + 1) * stride];
        for (std::size_t x = 0; x < kCellsAcross; ++x) {
            // The running tally of this line plus the total above it gives the whole rectangle
            // from the corner.
            row += line[x] >= level ? 1 : 0;
            out[x + 1] = above[x + 1] + row;
        }
    }
}

// Tries the field at each cell position and returns the largest count. It needs Sum to have run
// for the wanted level, and leaves the region untouched if no field holds such a cell.
int TransitionCounter::Most(int enough, Region& where) const {
    const std::size_t stride = kCellsAcross + 1;
    int most = 0;
    for (int y = 0; y + kFieldCellsDown <= kCellsDown; ++y) {
        const std::int32_t* top = &sums_[static_cast<std::size_t>(y) * stride];
        const std::int32_t* bottom = &sums_[static_cast<std::size_t>(y + kFieldCellsDown) * stride];
        for (int x = 0; x + kFieldCellsAcross <= kCellsAcross; ++x) {
            // The part above the field and the part left of it are both taken off. Their shared
            // corner is then gone twice, so it is added back.
            const std::int32_t inside =
                bottom[x + kFieldCellsAcross] - bottom[x] - top[x + kFieldCellsAcross] + top[x];
            // On a tie the first field found stays: the topmost, then the leftmost.
            if (inside <= most) continue;
            most = inside;
            where = {x * kPictureScale, y * kPictureScale, kFieldCellsAcross * kPictureScale,
                     kFieldCellsDown * kPictureScale};
            // Past this point the result says just "more than enough", not the maximum. Callers
            // that need the true maximum pass the largest int.
            if (most > enough) return most;
        }
    }
    return most;
}

// Asks whether some field has more than a quarter of its cells at the level; exactly a quarter is
// not enough. The cheap count over the whole grid comes first and often saves building the table.
bool TransitionCounter::Reached(int level, Region& where) {
    if (CellsAt(level) <= kQuarterFieldCells) return false;
    Sum(level);
    return Most(kQuarterFieldCells, where) > kQuarterFieldCells;
}

// Closes a screen after Begin and its cells: updates the worst second, the largest share and the
// spans over the threshold.
void TransitionCounter::End() {
    started_ = true;
    const std::uint64_t retrace = retrace_;
    // Neither a new transition nor an expired one. When over_ is set there is a span to extend,
    // since it is set just where one is added or lengthened.
    if (!countsChanged_) {
        // The same counts as on the screen before: over the threshold still, or not.
        if (over_) result_.over.back().last = retrace;
        return;
    }
    countsChanged_ = false;
    Worst& worst = result_.worst;
    Region where;
    bool worse = false;
    // The record never falls, so the search starts one level above it. Cells at a level are also
    // at the levels below, so the first miss ends it: from 4, a screen that reaches 6 tests 5, 6
    // and 7. The limit of 255 is what a count's byte can hold.
    while (worst.transitions < 255 && Reached(worst.transitions + 1, where)) {
        ++worst.transitions;
        worse = true;
    }
    if (worse) {
        // Of the fields, the one where most cells make that many.
        Sum(worst.transitions);
        Most(std::numeric_limits<int>::max(), worst.region);
        worst.first = From(retrace);
        worst.last = retrace;
    }
    // How much of a field flashes too often, however little.
    const int often = kMostTransitions + 1;
    // The grid-wide count bounds what a field can hold, so the search runs just when the record
    // could be beaten.
    if (CellsAt(often) > result_.largest.cells) {
        Sum(often);
        const int most = Most(std::numeric_limits<int>::max(), where);
        if (most > result_.largest.cells) result_.largest = {most, retrace, where};
    }
    over_ = worst.transitions > kMostTransitions && Reached(often, where);
    if (!over_) return;
    const std::uint64_t from = From(retrace);
    // Windows that overlap or touch become one span. After a span ending at 180, a window from 181
    // extends it and one from 182 starts another.
    if (!result_.over.empty() && result_.over.back().last + 1 >= from) {
        result_.over.back().last = retrace;
    } else {
        result_.over.push_back({from, retrace});
    }
}

// Each cached row holds three runs of kCellsAcross sums: red, then green, then blue.
FlashCheck::FlashCheck()
    : rows_(static_cast<std::size_t>(kCachedRows) * kCellsAcross * 3),
      luminance_(kCells),
      redMeasure_(kCells),
      saturated_(kCells),
      general_(TransitionCounter::Rule::kGeneral),
      red_(TransitionCounter::Rule::kRed) {}

// Lists for each cell the sources it covers, weighted by the share of the cell they fill, so a
// cell's weights add up to 1. Two cells over three sources: cell 0 takes source 0 at 0.667 and
// source 1 at 0.333, cell 1 takes source 1 at 0.333 and source 2 at 0.667.
BoxTaps BoxTaps::For(int cells, int sources) {
    // Cell c covers sources [c * sources / cells, (c + 1) * sources / cells).
    BoxTaps taps;
    for (int c = 0; c < cells; ++c) {
        taps.start.push_back(static_cast<int>(taps.taps.size()));
        const double from = static_cast<double>(c) * sources / cells;
        const double to = static_cast<double>(c + 1) * sources / cells;
        // The check against the source count keeps a rounded-up end from reading past the last
        // source.
        for (int s = static_cast<int>(from); s < sources && s < to; ++s) {
            const double overlap = std::min<double>(s + 1, to) - std::max<double>(s, from);
            if (overlap > 0) taps.taps.push_back({s, static_cast<float>(overlap / (to - from))});
        }
    }
    // A closing entry, so that the taps of cell c run from start[c] to start[c + 1] for the last
    // cell too.
    taps.start.push_back(static_cast<int>(taps.taps.size()));
    return taps;
}

// Rebuilds the taps when the size or pixel format changes. The old pixels can't be compared by row
// after that, and clearing them makes Take treat the whole screen as changed.
void FlashCheck::Prepare(int width, int height, int bytes) {
    if (width == width_ && height == height_ && bytes == bytes_) return;
    width_ = width;
    height_ = height;
    bytes_ = bytes;
    across_ = BoxTaps::For(kCellsAcross, width);
    down_ = BoxTaps::For(kCellsDown, height);
    lastPixels_.clear();  // nothing to compare with
}

// Averages one pixel row into the cells across it, in linear light. A source row on the border of
// two cell rows is asked for twice, and the cache answers the second time. The pointer holds until
// another row lands in the same slot.
template <typename AddPixel>
const float* FlashCheck::Across(const std::uint8_t* pixels, int y, AddPixel add) {
    const std::size_t slot = static_cast<std::size_t>(y % kCachedRows);
    float* sums = &rows_[slot * kCellsAcross * 3];
    if (cachedRow_[slot] == y) return sums;
    cachedRow_[slot] = y;
    const std::uint8_t* line = pixels + static_cast<std::size_t>(y) * width_ * bytes_;
    for (std::size_t c = 0; c < kCellsAcross; ++c) {
        float rgb[3] = {0, 0, 0};
        for (int t = across_.start[c]; t < across_.start[c + 1]; ++t) {
            const BoxTaps::Tap& tap = across_.taps[static_cast<std::size_t>(t)];
            add(line + static_cast<std::ptrdiff_t>(tap.source) * bytes_, rgb, tap.weight);
        }
        sums[c] = rgb[0];
        sums[kCellsAcross + c] = rgb[1];
        sums[2 * kCellsAcross + c] = rgb[2];
    }
    return sums;
}

// Counts one screen for both rules. A refused screen returns false before any state changes;
// retraces must strictly rise, which the expiry in Begin and the one transition a screen rely on.
template <typename AddPixel>
bool FlashCheck::Take(std::uint64_t retrace, int width, int height, const std::uint8_t* pixels,
                      int bytes, bool sameColours, AddPixel add) {
    if (width <= 0 || height <= 0 || retrace > kLastRetrace) return false;
    if (screens_ > 0 && retrace <= last_) return false;
    if (screens_ == 0) first_ = retrace;
    last_ = retrace;
    ++screens_;
    Prepare(width, height, bytes);
    // Which rows of the screen changed: cells whose rows did not keep their values.
    const std::size_t stride = static_cast<std::size_t>(width) * bytes;
    // Equal bytes prove equal colours only if the palette is the same too. Otherwise all rows stay
    // marked as changed.
    const bool compare = sameColours && !lastPixels_.empty();
    rowChanged_.assign(static_cast<std::size_t>(height), 1);
    if (compare) {
        for (std::size_t y = 0; y < rowChanged_.size(); ++y) {
            rowChanged_[y] = static_cast<std::uint8_t>(
                std::memcmp(pixels + y * stride, &lastPixels_[y * stride], stride) != 0);
        }
    }
    // Has to follow the comparison, or the screen would be compared with itself.
    lastPixels_.assign(pixels, pixels + stride * static_cast<std::size_t>(height));
    // The cached sums belong to the previous screen's pixels and colours.
    cachedRow_.fill(-1);
    // Runs even if no pixel changed, because old transitions must still expire as time passes.
    general_.Begin(retrace);
    red_.Begin(retrace);
    const bool first = screens_ == 1;
    std::array<float, kCellsAcross> R{};
    std::array<float, kCellsAcross> G{};
    std::array<float, kCellsAcross> B{};
    for (std::size_t row = 0; row < kCellsDown; ++row) {
        const int from = down_.start[row];
        const int to = down_.start[row + 1];
        bool changed = false;
        for (int t = from; t < to; ++t) {
            changed = changed || rowChanged_[static_cast<std::size_t>(down_.taps[t].source)] != 0;
        }
        // With the source rows unchanged the cells keep their values, and a repeated value can't
        // make a transition.
        if (!changed) continue;
        R.fill(0);
        G.fill(0);
        B.fill(0);
        for (int t = from; t < to; ++t) {
            const BoxTaps::Tap& tap = down_.taps[static_cast<std::size_t>(t)];
            const float* sums = Across(pixels, tap.source, add);
            for (std::size_t c = 0; c < kCellsAcross; ++c) {
                R[c] += sums[c] * tap.weight;
                G[c] += sums[kCellsAcross + c] * tap.weight;
                B[c] += sums[2 * kCellsAcross + c] * tap.weight;
            }
        }
        for (std::size_t c = 0; c < kCellsAcross; ++c) {
            const auto cell = static_cast<std::uint32_t>(row * kCellsAcross + c);
            const float luminance = kRedWeight * R[c] + kGreenWeight * G[c] + kBlueWeight * B[c];
            // Scales the excess of red over green and blue to 0..320, the units of kRedChange:
            // 0.5, 0.05 and 0.05 give 0.4 * 320 = 128.
            const float red = std::max(0.0F, R[c] - G[c] - B[c]) * 320.0F;
            const float sum = R[c] + G[c] + B[c];
            // Red must be at least 80 % of the light. Without the test for a positive sum, black
            // would pass as 0 >= 0.
            const bool saturated = sum > 0 && R[c] >= 0.8F * sum;
            if (first || luminance != luminance_[cell]) {
                luminance_[cell] = luminance;
                general_.Cell(cell, luminance, saturated);
            }
            // The saturated flag is compared as well, since it alone can decide whether a red
            // change counts.
            if (first || red != redMeasure_[cell] || saturated != (saturated_[cell] != 0)) {
                redMeasure_[cell] = red;
                saturated_[cell] = saturated ? 1 : 0;
                red_.Cell(cell, red, saturated);
            }
        }
    }
    general_.End();
    red_.End();
    return true;
}

void FlashCheck::AddIndexed(std::uint64_t retrace, int width, int height,
                            const std::uint8_t* pixels,
                            const std::array<std::uint8_t, 768>& palette) {
    // Read before Take, while bytes_ still describes the previous screen: an RGB screen in between
    // rules the comparison out.
    const bool sameColours = bytes_ == 1 && palette == lastPalette_;
    std::array<float, 256> r{};
    std::array<float, 256> g{};
    std::array<float, 256> b{};
    const auto& linear = Linearised().value;
    // The palette is made linear once a screen, so a pixel costs three lookups.
    for (std::size_t i = 0; i < 256; ++i) {
        r[i] = linear[palette[i * 3]];
        g[i] = linear[palette[i * 3 + 1]];
        b[i] = linear[palette[i * 3 + 2]];
    }
    const bool taken = Take(retrace, width, height, pixels, 1, sameColours,
                            [&](const std::uint8_t* pixel, float* rgb, float weight) {
                                rgb[0] += r[*pixel] * weight;
                                rgb[1] += g[*pixel] * weight;
                                rgb[2] += b[*pixel] * weight;
                            });
    // Kept just for counted screens, so that it always belongs to the pixels in lastPixels_. A
    // refused screen's palette would otherwise make the next comparison wrong.
    if (taken) lastPalette_ = palette;
}

// Three bytes a pixel in the order red, green, blue. With no palette, equal bytes mean equal
// colours whenever the previous screen was RGB too.
void FlashCheck::AddRgb(std::uint64_t retrace, int width, int height, const std::uint8_t* rgb) {
    const auto& linear = Linearised().value;
    Take(retrace, width, height, rgb, 3, bytes_ == 3,
         [&](const std::uint8_t* pixel, float* sums, float weight) {
             sums[0] += linear[pixel[0]] * weight;
             sums[1] += linear[pixel[1]] * weight;
             sums[2] += linear[pixel[2]] * weight;
         });
}

// Without a screen there are no first and last retraces to print, hence the early return.
std::string Report(const FlashCheck& check) {
    if (check.Screens() == 0) return "no screens to check\n";
    std::string text = "flashes (WCAG 2.3.1) of " + std::to_string(check.Screens()) + " screens, " +
                       Retraces(check.FirstRetrace(), check.LastRetrace()) +
                       ", on the 4:3 picture as " + std::to_string(kCellsAcross * kPictureScale) +
                       "x" + std::to_string(kCellsDown * kPictureScale) +
                       ", in 10-degree fields of " +
                       std::to_string(kFieldCellsAcross * kPictureScale) + "x" +
                       std::to_string(kFieldCellsDown * kPictureScale) + "\n";
    text += TestLines("general flash", check.General());
    text += TestLines("red flash", check.Red());
    return text;
}

}  // namespace flash
