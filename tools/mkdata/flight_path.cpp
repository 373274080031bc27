// The flight path's curve, computed in Q30 fixed point so its rounding never depends on a libm.
#include "flight_path.h"

#include <span>

namespace mkdata {

namespace {

// Q30: 1.0 is 2^30. Products of two Q30 values below 2 stay below 2^62 and fit an int64.
constexpr int kFractionBits = 30;
constexpr std::int64_t kOne = std::int64_t{1} << kFractionBits;
constexpr std::int64_t kHalfPi = 1686629713;  // pi/2 * 2^30, rounded

// The figure, about the middle of the allowed box: an ellipse flown round four times, a smaller one
// turning the other way seven times that bends it into a star of long sweeps reaching every edge,
// and a drift once round the loop that moves each sweep somewhere else, so no two passes across
// the screen look alike. Each term is a whole number of cycles per loop, so the loop closes; the
// smaller ellipse never cancels the larger one's speed, so the centre never stops or turns on the
// spot. Amplitudes in pixels, phases in thousandths of a cycle.
constexpr int kCentreX = (kFlightMinX + kFlightMaxX) / 2;
constexpr int kCentreY = (kFlightMinY + kFlightMaxY) / 2;

struct Term {
    std::int64_t amplitude;
    std::int64_t cycles;
    std::int64_t phase;
};

constexpr Term kTermsX[] = {{104, 4, 0}, {32, 7, 100}, {14, 1, 0}};
constexpr Term kTermsY[] = {{55, 4, 250}, {-24, 7, 350}, {14, 1, 250}};

// n / d rounded to nearest, halves away from zero (d > 0), so the curve keeps its symmetry.
std::int64_t RoundDiv(std::int64_t n, std::int64_t d) {
    return n >= 0 ? (n + d / 2) / d : -((-n + d / 2) / d);
}

std::int64_t MulQ30(std::int64_t a, std::int64_t b) {
    return RoundDiv(a * b, kOne);
}

// Taylor series on [0, pi/4] (a in Q30 radians), summed by Horner's rule from the smallest term.
// At pi/4 the first omitted terms are below 1e-10, under the last bit of Q30.
std::int64_t SinSmall(std::int64_t a) {
    const std::int64_t a2 = MulQ30(a, a);
    std::int64_t t = kOne;
    for (std::int64_t d : {110, 72, 42, 20, 6}) t = kOne - RoundDiv(MulQ30(a2, t), d);
    return MulQ30(a, t);
}

std::int64_t CosSmall(std::int64_t a) {
    const std::int64_t a2 = MulQ30(a, a);
    std::int64_t t = kOne;
    for (std::int64_t d : {132, 90, 56, 30, 12, 2}) t = kOne - RoundDiv(MulQ30(a2, t), d);
    return t;
}

// sin(2 pi * num / den) in Q30, for den > 0 and small enough that 4 * den * kHalfPi fits. The
// angle is reduced exactly, in integers, to a quadrant and then to at most an eighth of a turn.
std::int64_t SinTurn(std::int64_t num, std::int64_t den) {
    const std::int64_t n = ((num % den) + den) % den;
    const std::int64_t quadrant = 4 * n / den;
    const std::int64_t rest = 4 * n - quadrant * den;  // [0, den): the angle into the quadrant
    // sin(q pi/2 + phi) is sin phi, cos phi, -sin phi, -cos phi for q = 0..3.
    const bool useCos = quadrant % 2 == 1;
    const bool negative = quadrant >= 2;
    std::int64_t value;
    if (2 * rest <= den) {
        const std::int64_t phi = RoundDiv(kHalfPi * rest, den);
        value = useCos ? CosSmall(phi) : SinSmall(phi);
    } else {
        // past an eighth of a turn: sin phi = cos(pi/2 - phi), and the other way round
        const std::int64_t phi = RoundDiv(kHalfPi * (den - rest), den);
        value = useCos ? SinSmall(phi) : CosSmall(phi);
    }
    return negative ? -value : value;
}

void PutInt16(std::vector<std::uint8_t>& out, int value) {
    const auto bits = static_cast<std::uint16_t>(static_cast<std::int16_t>(value));
    out.push_back(static_cast<std::uint8_t>(bits & 0xFF));
    out.push_back(static_cast<std::uint8_t>(bits >> 8));
}

// Sum of the terms at record i of kFlightRecords, rounded to whole pixels.
int Sweep(std::span<const Term> terms, std::int64_t i) {
    std::int64_t sum = 0;
    for (const Term& term : terms) {
        // phase / 1000 of a cycle, kept exact by counting in thousandths of a record
        const std::int64_t turn = 1000 * term.cycles * i + term.phase * kFlightRecords;
        sum += term.amplitude * SinTurn(turn, 1000 * kFlightRecords);
    }
    return static_cast<int>(RoundDiv(sum, kOne));
}

}  // namespace

std::vector<std::uint8_t> MakeFlightPath() {
    std::vector<std::uint8_t> out;
    out.reserve(kFlightFileBytes);
    // Record i (from 0) is the curve at i / kFlightRecords of the loop. The loop is exactly one
    // period of every term, so the step from the last record back to the first is an ordinary
    // step, and so is the step from the last kept point to the first.
    for (std::int64_t i = 0; i < kFlightRecords; ++i) {
        PutInt16(out, kCentreX + Sweep(kTermsX, i));
        PutInt16(out, kCentreY + Sweep(kTermsY, i));
    }
    return out;
}

}  // namespace mkdata
