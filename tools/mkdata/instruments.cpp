// Synthesis of the tunes' instruments: drums from swept sines and noise, tones from harmonics.
#include "instruments.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace mkdata {

namespace {

// Fixed point: Q30 for envelopes and angles, Q15 for sine values, Q16 for gains.
constexpr std::int64_t kOneQ30 = std::int64_t{1} << 30;
constexpr std::int64_t kOneQ16 = std::int64_t{1} << 16;
constexpr std::int64_t kHalfPiQ30 = 1686629713;  // round(pi / 2 * 2^30)

// sin(x) for x in 0..pi/2, Q30 in and out: the series to x^9, within 4e-6 of the true value,
// far below the step of an 8-bit sample, and the same on every compiler.
std::int64_t SinQ30(std::int64_t x) {
    const std::int64_t x2 = (x * x) >> 30;
    std::int64_t t = kOneQ30 - x2 / 72;
    t = kOneQ30 - ((x2 * t) >> 30) / 42;
    t = kOneQ30 - ((x2 * t) >> 30) / 20;
    t = kOneQ30 - ((x2 * t) >> 30) / 6;
    return (x * t) >> 30;
}

// One cycle of sine in `size` steps (a multiple of 4), Q15. Indexing wraps, so a partial with c
// cycles in the cycle length reads step c * n.
class SineTable {
  public:
    explicit SineTable(std::int64_t size) : values_(static_cast<std::size_t>(size)) {
        const std::int64_t quarter = size / 4;
        for (std::int64_t i = 0; i < size; ++i) {
            const std::int64_t q = i / quarter;
            const std::int64_t j = i % quarter;
            const std::int64_t m = (q % 2 == 0) ? j : quarter - j;
            const std::int64_t s = (SinQ30(kHalfPiQ30 * m / quarter) + (1 << 14)) >> 15;
            values_[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(q < 2 ? s : -s);
        }
    }
    std::int64_t operator()(std::int64_t step) const {
        const auto size = static_cast<std::int64_t>(values_.size());
        return values_[static_cast<std::size_t>(((step % size) + size) % size)];
    }

  private:
    std::vector<std::int32_t> values_;
};

// Our own noise: a 32-bit linear congruential generator (Numerical Recipes constants), high half.
class Noise {
  public:
    std::int64_t Next() {
        state_ = state_ * 1664525U + 1013904223U;
        return static_cast<std::int64_t>(state_ >> 16) - 32768;
    }

  private:
    std::uint32_t state_ = 0x2545F491U;
};

// An exponential decay from 1 (Q30) with a time constant of `tau` frames.
class Decay {
  public:
    explicit Decay(std::int64_t tau) : tau_(tau) {}
    std::int64_t Value() const { return value_; }
    void Step() { value_ -= value_ / tau_; }

  private:
    std::int64_t tau_;
    std::int64_t value_ = kOneQ30;
};

// v times a gain in Q30; v stays well below 2^46, so nothing overflows.
std::int64_t Gain(std::int64_t v, std::int64_t gainQ30) {
    return (v * (gainQ30 >> 14)) >> 16;
}

// from + (to - from) * fraction, fraction in Q30.
std::int64_t Mix(std::int64_t from, std::int64_t to, std::int64_t fractionQ30) {
    return from + (((to - from) * fractionQ30) >> 30);
}

// A smooth rise from 0 to 1 (Q30) over `frames`: 3t^2 - 2t^3, so an attack has no corner.
std::int64_t Rise(std::int64_t n, std::int64_t frames) {
    if (n >= frames) return kOneQ30;
    const std::int64_t t = (n << 30) / frames;
    const std::int64_t t2 = (t * t) >> 30;
    return (t2 * (3 * kOneQ30 - 2 * t)) >> 30;
}

// The phase step (a full cycle is 2^32) of a tone of `milliHz` thousandths of a hertz at `rateHz`.
std::uint32_t PhaseStep(std::int64_t milliHz, std::int64_t rateHz) {
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(milliHz) << 32) /
                                      (static_cast<std::uint64_t>(rateHz) * 1000U));
}

// A linear fade to silence over the last `frames` of `length`, so no one-shot ends in a click.
std::int64_t Tail(std::int64_t n, std::int64_t length, std::int64_t frames) {
    const std::int64_t left = length - n;
    return left >= frames ? kOneQ30 : (left << 30) / frames;
}

// Gain of a gentle low-pass at harmonic k with the corner at harmonic `cornerQ8` (Q8):
// c^2/(c^2+k^2).
std::int64_t LowPassQ16(std::int64_t k, std::int64_t cornerQ8) {
    const std::int64_t c2 = cornerQ8 * cornerQ8;
    return (c2 << 16) / (c2 + ((k * k) << 16));
}

// Scales to a peak of `peak` (of 127), rounding half away from zero.
std::vector<std::int8_t> ToBytes(const std::vector<std::int64_t>& v, std::int64_t peak) {
    std::int64_t most = 1;
    for (std::int64_t x : v) most = std::max(most, x < 0 ? -x : x);
    std::vector<std::int8_t> out;
    out.reserve(v.size());
    for (std::int64_t x : v) {
        const std::int64_t scaled = x * peak * 2;
        const std::int64_t r =
            scaled >= 0 ? (scaled + most) / (2 * most) : (scaled - most) / (2 * most);
        out.push_back(static_cast<std::int8_t>(std::clamp<std::int64_t>(r, -128, 127)));
    }
    return out;
}

constexpr std::int64_t kPeak = 124;

// A drum that plays once: a silent word first (the loop the player repeats after the end), and
// an even length.
ModSample OneShot(std::string_view name, const std::vector<std::int64_t>& body) {
    ModSample s;
    s.name = std::string(name);
    s.data = {0, 0};
    const std::vector<std::int8_t> bytes = ToBytes(body, kPeak);
    s.data.insert(s.data.end(), bytes.begin(), bytes.end());
    if (s.data.size() % 2 != 0) s.data.push_back(0);
    return s;
}

// A tone: `onset` frames that play once, then `loop` frames (whole cycles) that repeat while
// the note holds. `at(n)` gives frame n; from frame `onset` on it must repeat with period `loop`.
ModSample Looped(std::string_view name, std::int64_t onset, std::int64_t loop,
                 const std::function<std::int64_t(std::int64_t)>& at) {
    std::vector<std::int64_t> body;
    for (std::int64_t n = 0; n < onset + loop; ++n) body.push_back(at(n));
    ModSample s;
    s.name = std::string(name);
    s.data = ToBytes(body, kPeak);
    s.loopStart = static_cast<std::size_t>(onset);
    s.loopLength = static_cast<std::size_t>(loop);
    return s;
}

// Kick: a sine swept from 170 Hz down to 46 Hz, with a short noise click on top.
ModSample Kick() {
    constexpr std::int64_t kLength = 2900;
    const SineTable sine(4096);
    Noise noise;
    Decay pitch(260);
    Decay amp(1100);
    std::uint32_t phase = 0;
    std::vector<std::int64_t> out;
    for (std::int64_t n = 0; n < kLength; ++n) {
        const std::int64_t milliHz = 46000 + ((124000 * pitch.Value()) >> 30);
        phase += PhaseStep(milliHz, kBaseRateHz);
        std::int64_t v = Gain(sine(phase >> 20), amp.Value());
        if (n < 20) v += noise.Next() * (20 - n) / 40;
        out.push_back(Gain(v, Tail(n, kLength, 400)));
        pitch.Step();
        if (n >= 150) amp.Step();
    }
    return OneShot("kick", out);
}

// Snare: a falling 210 Hz body under high-passed noise that outlasts it. High rate.
ModSample Snare() {
    constexpr std::int64_t kLength = 4000;
    const SineTable sine(4096);
    Noise noise;
    Decay pitch(400);
    Decay body(700);
    Decay hiss(1300);
    std::uint32_t phase = 0;
    std::int64_t low = 0;
    std::vector<std::int64_t> out;
    for (std::int64_t n = 0; n < kLength; ++n) {
        const std::int64_t milliHz = 175000 + ((35000 * pitch.Value()) >> 30);
        phase += PhaseStep(milliHz, kHighRateHz);
        const std::int64_t x = noise.Next();
        low += (x - low) / 4;
        const std::int64_t tone = Gain(sine(phase >> 20) * 13 / 10, body.Value());
        const std::int64_t rush = Gain(x - low, hiss.Value());
        out.push_back(Gain(tone + rush, Tail(n, kLength, 600)));
        pitch.Step();
        body.Step();
        hiss.Step();
    }
    return OneShot("snare", out);
}

// Hi-hats: differentiated noise (only the top octaves) with a short or a long decay. High rate.
ModSample Hat(std::string_view name, std::int64_t length, std::int64_t tau) {
    Noise noise;
    Decay amp(tau);
    std::int64_t last = 0;
    std::int64_t lastDiff = 0;
    std::vector<std::int64_t> out;
    for (std::int64_t n = 0; n < length; ++n) {
        const std::int64_t x = noise.Next();
        const std::int64_t diff = x - last;
        const std::int64_t v = Gain(diff - lastDiff / 2, amp.Value());
        out.push_back(Gain(v, Tail(n, length, length / 5)));
        last = x;
        lastDiff = diff;
        amp.Step();
    }
    return OneShot(name, out);
}

// Rim: two short inharmonic tones and a tick of noise; the soft backbeat of the calm tune.
ModSample Rim() {
    constexpr std::int64_t kLength = 1200;
    const SineTable sine(4096);
    Noise noise;
    Decay high(160);
    Decay low(320);
    Decay tick(50);
    std::uint32_t phaseHigh = 0;
    std::uint32_t phaseLow = 0;
    std::vector<std::int64_t> out;
    const auto step = [](std::int64_t milliHz) { return PhaseStep(milliHz, kHighRateHz); };
    for (std::int64_t n = 0; n < kLength; ++n) {
        phaseHigh += step(1730000);
        phaseLow += step(455000);
        const std::int64_t v = Gain(sine(phaseHigh >> 20), high.Value()) +
                               Gain(sine(phaseLow >> 20), low.Value()) / 2 +
                               Gain(noise.Next(), tick.Value()) / 2;
        out.push_back(Gain(v, Tail(n, kLength, 300)));
        high.Step();
        low.Step();
        tick.Step();
    }
    return OneShot("rim", out);
}

// The basses hold their notes in a loop of 128 cycles (a second at c2, where they sound an octave
// low) in which their tone breathes once: it starts and ends where the attack left it, so the
// loop joins without a seam.
constexpr std::int64_t kBassCycle = 64;
constexpr std::int64_t kBassLoop = 128 * kBassCycle;

// How far into its breath the held bass is at frame n: 0 at `onset` and at every loop's end, 1
// (Q15) halfway, along a raised cosine.
std::int64_t BassBreath(const SineTable& loopSine, std::int64_t n, std::int64_t onset) {
    if (n <= onset) return 0;
    return (32768 - loopSine(n - onset + kBassLoop / 4)) / 2;
}

// A saw through a low-pass whose corner falls from harmonic 14 to 3: the plucked bass. One cycle
// is 64 frames (c2 sounds an octave below the leads); the envelopes freeze when the loop begins,
// and a held note opens up to harmonic 5 and back once a loop.
ModSample Bass() {
    constexpr std::int64_t kOnset = 48 * kBassCycle;
    const SineTable sine(kBassCycle);
    const SineTable loopSine(kBassLoop);
    std::vector<std::int64_t> corner;
    std::vector<std::int64_t> level;
    Decay sweep(700);
    Decay fall(900);
    for (std::int64_t n = 0; n <= kOnset; ++n) {
        corner.push_back(Mix(3 * 256, 14 * 256, sweep.Value()));
        level.push_back((Mix(kOneQ30 * 55 / 100, kOneQ30, fall.Value()) * Rise(n, 24)) >> 30);
        sweep.Step();
        fall.Step();
    }
    return Looped("bass", kOnset, kBassLoop, [&](std::int64_t n) {
        const auto i = static_cast<std::size_t>(std::min(n, kOnset));
        const std::int64_t open = corner[i] + (2 * 256 * BassBreath(loopSine, n, kOnset) >> 15);
        std::int64_t v = 0;
        for (std::int64_t k = 1; k < 28; ++k) {
            v += sine(k * n) * (kOneQ16 / k) * LowPassQ16(k, open) >> 16;
        }
        return (v * (level[i] >> 14)) >> 16;
    });
}

// A round bass for the calm tune: sine with a little second and third harmonic, soft attack; a
// held note's overtones swell a little and settle again once a loop.
ModSample SubBass() {
    constexpr std::int64_t kOnset = 32 * kBassCycle;
    const SineTable sine(kBassCycle);
    const SineTable loopSine(kBassLoop);
    std::vector<std::int64_t> level;
    Decay fall(1200);
    for (std::int64_t n = 0; n <= kOnset; ++n) {
        level.push_back((Mix(kOneQ30 * 85 / 100, kOneQ30, fall.Value()) * Rise(n, 160)) >> 30);
        fall.Step();
    }
    return Looped("subbass", kOnset, kBassLoop, [&](std::int64_t n) {
        const auto i = static_cast<std::size_t>(std::min(n, kOnset));
        const std::int64_t breath = BassBreath(loopSine, n, kOnset);
        const std::int64_t v = sine(n) * 100 + sine(2 * n) * (30 + (16 * breath >> 15)) +
                               sine(3 * n) * (12 + (10 * breath >> 15)) + sine(4 * n) * 5;
        return v * (level[i] >> 14);
    });
}

// The held part of the tones (leads, keys, the pluck's ring) is no single cycle but a long loop:
// 256 cycles of 32 frames, about a second at c2. In it a second voice makes 257 cycles (7 cents
// sharp, so the two beat once a loop and the sound keeps moving) and the vibrato three whole
// periods (5 to 7 Hz over the notes the tunes give these instruments), so the loop joins without a
// seam.
constexpr std::int64_t kToneCycle = 32;
constexpr std::int64_t kSingingCycles = 256;
constexpr std::int64_t kSingingLoop = kSingingCycles * kToneCycle;
constexpr std::int64_t kVibratoPeriods = 3;
// The phase swing, in Q32 cycles, of one cent of vibrato depth: a cent of frequency (1/1731 of it)
// times the cycles in a vibrato period (256 / 3) over 2 pi, times 2^32.
constexpr std::int64_t kVibratoCentQ32 = 33'700'000;

// The phase of frame n in Q32 cycles (a whole cycle is 2^32) for a voice making kSingingCycles +
// `extra` cycles a loop. 2^32 / kSingingLoop = 2^19 exactly, so every frame's phase is exact.
std::uint32_t SingingPhase(std::int64_t n, std::int64_t extra) {
    static_assert(kSingingLoop == std::int64_t{1} << 13);
    return static_cast<std::uint32_t>(n * (kSingingCycles + extra) * (std::int64_t{1} << 19));
}

// A vibrato that grows in from frame `from` to frame `full`, at most `cents` deep: the phase swing
// of frame n in Q32 cycles. From `full` on it repeats with the loop.
class Vibrato {
  public:
    Vibrato(std::int64_t from, std::int64_t full, std::int64_t cents)
        : from_(from), full_(full), depth_(cents * kVibratoCentQ32), wave_(kSingingLoop) {}
    std::int64_t operator()(std::int64_t n) const {
        if (n <= from_) return 0;
        const std::int64_t depth = Gain(depth_, Rise(n - from_, full_ - from_));
        return (depth * wave_(kVibratoPeriods * n)) >> 15;
    }

  private:
    std::int64_t from_;
    std::int64_t full_;
    std::int64_t depth_;
    SineTable wave_;
};

// A sine table fine enough for wandering phases: indexed by the top 12 bits of a Q32 phase.
constexpr std::int64_t kFineSine = 4096;
std::int64_t FineSine(const SineTable& sine, std::uint32_t phase) {
    return sine(phase >> 20);
}

// A bright hollow pluck for arpeggiated chords: odd harmonics at full weight, even at half, the
// brightness and the level dying away to a quiet ring, in which a second voice 7 cents sharp grows
// in and shimmers against the first.
ModSample Pluck() {
    constexpr std::int64_t kOnset = 125 * kToneCycle;
    const SineTable sine(kFineSine);
    std::vector<std::int64_t> corner;
    std::vector<std::int64_t> level;
    Decay sweep(500);
    Decay fall(2000);
    for (std::int64_t n = 0; n <= kOnset; ++n) {
        corner.push_back(Mix(5 * 128, 12 * 256, sweep.Value()));
        level.push_back((fall.Value() * Rise(n, 8)) >> 30);
        sweep.Step();
        fall.Step();
    }
    return Looped("pluck", kOnset, kSingingLoop, [&](std::int64_t n) {
        const auto i = static_cast<std::size_t>(std::min(n, kOnset));
        const std::uint32_t first = SingingPhase(n, 0);
        const std::uint32_t second = SingingPhase(n, 1);
        const std::int64_t share = (Rise(n, kOnset) >> 14) * 4 / 10;  // Q16, up to 40%
        std::int64_t v = 0;
        for (std::uint32_t k = 1; k < 16; ++k) {
            const std::int64_t weight = (k % 2 == 1 ? kOneQ16 : kOneQ16 / 2) / k;
            const std::int64_t voices =
                FineSine(sine, k * first) + (FineSine(sine, k * second) * share >> 16);
            v += voices * weight * LowPassQ16(k, corner[i]) >> 16;
        }
        return (v * (level[i] >> 14)) >> 16;
    });
}

// The upbeat lead: a pulse of 25% duty and a saw 7 cents sharp that beats against it like a pulse
// whose width moves, slightly rounded; it settles to 80% after its attack, and a vibrato grows in.
ModSample Lead() {
    constexpr std::int64_t kOnset = 128 * kToneCycle;
    const SineTable sine(kFineSine);
    const SineTable eighths(8);  // sin(pi k / 4): the pulse's harmonic weights
    const Vibrato vibrato(1200, kOnset, 14);
    std::vector<std::int64_t> level;
    Decay fall(800);
    for (std::int64_t n = 0; n <= kOnset; ++n) {
        level.push_back((Mix(kOneQ30 * 8 / 10, kOneQ30, fall.Value()) * Rise(n, 30)) >> 30);
        fall.Step();
    }
    return Looped("lead", kOnset, kSingingLoop, [&](std::int64_t n) {
        const auto i = static_cast<std::size_t>(std::min(n, kOnset));
        const auto swing = static_cast<std::uint32_t>(vibrato(n));
        const std::uint32_t pulse = SingingPhase(n, 0) + swing;
        const std::uint32_t saw = SingingPhase(n, 1) + swing;
        std::int64_t v = 0;
        for (std::uint32_t k = 1; k < 16; ++k) {
            const std::int64_t lowPass = LowPassQ16(k, 9 * 256);
            v += FineSine(sine, k * pulse) * eighths(k) / k * lowPass >> 16;
            v += FineSine(sine, k * saw) * 18000 / k * lowPass >> 16;
        }
        return v * (level[i] >> 14) >> 2;
    });
}

// The calm lead: nearly a sine, with a chiff of breath as it speaks, a thread of breath throughout
// (high-passed noise: the air over the tone, not a rumble under it) and a slow vibrato.
ModSample Flute() {
    constexpr std::int64_t kOnset = 96 * kToneCycle;
    const SineTable sine(kFineSine);
    const Vibrato vibrato(900, kOnset, 11);
    Noise noise;
    std::vector<std::int64_t> breath;
    std::int64_t low = 0;
    for (std::int64_t n = 0; n < kOnset + kSingingLoop; ++n) {
        const std::int64_t x = noise.Next();
        low += (x - low) / 3;
        // The chiff peaks as the tone speaks and settles to a third of its height.
        const std::int64_t chiff =
            n < 240 ? Rise(n, 240) : Mix(kOneQ30 / 3, kOneQ30, kOneQ30 - Rise(n - 240, 1400));
        breath.push_back(((x - low) * (chiff >> 14)) >> 16);
    }
    return Looped("flute", kOnset, kSingingLoop, [&](std::int64_t n) {
        const std::uint32_t phase = SingingPhase(n, 0) + static_cast<std::uint32_t>(vibrato(n));
        constexpr std::array<std::int64_t, 5> kWeights = {100, 22, 10, 4, 2};
        std::int64_t tone = 0;
        for (std::uint32_t k = 1; k <= kWeights.size(); ++k) {
            tone += FineSine(sine, k * phase) * kWeights[k - 1];
        }
        return ((tone * (Rise(n, 600) >> 14)) >> 16) + breath[static_cast<std::size_t>(n)] * 44;
    });
}

// Soft electric keys for broken chords: a sine whose upper harmonics fade faster than it does, a
// bright tine struck with it, and in the held part a second voice 7 cents sharp, so it shimmers.
ModSample Keys() {
    constexpr std::int64_t kOnset = 192 * kToneCycle;
    const SineTable sine(kFineSine);
    // Harmonics 1-4 and the tine (7 and 12): their weights, and below their decays in frames.
    constexpr std::array<std::uint32_t, 6> kHarmonics = {1, 2, 3, 4, 7, 12};
    constexpr std::array<std::int64_t, 6> kWeights = {100, 45, 15, 10, 36, 22};
    std::array<Decay, 6> decays = {Decay(4000), Decay(900), Decay(500),
                                   Decay(250),  Decay(700), Decay(480)};
    std::vector<std::array<std::int64_t, 6>> levels;
    for (std::int64_t n = 0; n <= kOnset; ++n) {
        std::array<std::int64_t, 6> l{};
        for (std::size_t k = 0; k < l.size(); ++k) {
            l[k] = Gain(kWeights[k] << 16, (decays[k].Value() * Rise(n, 12)) >> 30);
            decays[k].Step();
        }
        levels.push_back(l);
    }
    return Looped("keys", kOnset, kSingingLoop, [&](std::int64_t n) {
        const auto i = static_cast<std::size_t>(std::min(n, kOnset));
        const std::uint32_t phase = SingingPhase(n, 0);
        std::int64_t v = 0;
        for (std::size_t k = 0; k < kHarmonics.size(); ++k) {
            v += FineSine(sine, kHarmonics[k] * phase) * levels[i][k];
        }
        // The second voice grows in with the held part.
        const std::int64_t chorus = Gain(levels[i][0] * 3 / 10, Rise(n, kOnset));
        return v + FineSine(sine, SingingPhase(n, 1)) * chorus;
    });
}

// A chord pad of detuned saws. The loop holds `loop` frames in which each chord tone makes a
// whole number of cycles (`tones`, root first, chosen so that a root cycle is 32 frames), each
// doubled one cycle sharp for a slow chorus; the doubles start at different phases so the
// beating of the three tones never lines up into a tremolo.
ModSample Pad(std::string_view name, std::int64_t loop, std::array<std::int64_t, 3> tones) {
    constexpr std::int64_t kOnset = 3200;
    const SineTable sine(loop);
    constexpr std::array<std::int64_t, 3> kWeights = {100, 80, 80};
    return Looped(name, kOnset, loop, [&](std::int64_t n) {
        std::int64_t v = 0;
        for (std::size_t t = 0; t < tones.size(); ++t) {
            const std::int64_t offset = loop * static_cast<std::int64_t>(t) / 3;
            for (std::int64_t h = 1; h <= 10 && h * (tones[t] + 1) < loop / 2; ++h) {
                const std::int64_t weight = kWeights[t] * LowPassQ16(h, 5 * 256) / h;
                v += (sine(h * tones[t] * n) + sine(h * ((tones[t] + 1) * n + offset))) * weight;
            }
        }
        return Gain(v >> 8, Rise(n, kOnset));
    });
}

// Cymbals: six square waves at unrelated pitches, their sum high-passed into a metallic wash, with
// a share of noise for the crash's splash. High rate; they play once.
ModSample Metal(std::string_view name, std::int64_t length, std::int64_t tau,
                std::int64_t noisePercent) {
    constexpr std::array<std::int64_t, 6> kMilliHz = {1047000, 1481000, 1793000,
                                                      2383000, 2687000, 3389000};
    std::array<std::uint32_t, 6> phases{};
    Noise noise;
    Decay amp(tau);
    Decay splash(tau / 3);
    std::int64_t last = 0;
    std::int64_t lastDiff = 0;
    std::vector<std::int64_t> out;
    for (std::int64_t n = 0; n < length; ++n) {
        std::int64_t x = 0;
        for (std::size_t k = 0; k < phases.size(); ++k) {
            phases[k] += PhaseStep(kMilliHz[k], kHighRateHz);
            x += (phases[k] >> 31) != 0 ? 4096 : -4096;
        }
        x = x * (100 - noisePercent) / 100 +
            Gain(noise.Next(), splash.Value()) * noisePercent / 100;
        // Twice differentiated: only the top octaves ring.
        const std::int64_t diff = x - last;
        const std::int64_t v = Gain(diff - lastDiff / 2, (amp.Value() * Rise(n, 24)) >> 30);
        out.push_back(Gain(v, Tail(n, length, length / 4)));
        last = x;
        lastDiff = diff;
        amp.Step();
        splash.Step();
    }
    return OneShot(name, out);
}

// Shaker: a short rush of the highest noise, with a soft onset so it swings rather than ticks.
ModSample Shaker() {
    constexpr std::int64_t kLength = 1400;
    Noise noise;
    Decay amp(260);
    std::int64_t last = 0;
    std::vector<std::int64_t> out;
    for (std::int64_t n = 0; n < kLength; ++n) {
        const std::int64_t x = noise.Next();
        const std::int64_t v = Gain(x - last, (amp.Value() * Rise(n, 90)) >> 30);
        out.push_back(Gain(v, Tail(n, kLength, 300)));
        last = x;
        if (n >= 90) amp.Step();
    }
    return OneShot("shaker", out);
}

struct Kind {
    std::string_view name;
    ModSample (*make)();
};

const std::array<Kind, 16> kKinds = {{
    {"kick", Kick},
    {"snare", Snare},
    {"hat", [] { return Hat("hat", 1100, 280); }},
    {"openhat", [] { return Hat("openhat", 6000, 1900); }},
    {"rim", Rim},
    {"shaker", Shaker},
    {"ride", [] { return Metal("ride", 16000, 5200, 15); }},
    {"crash", [] { return Metal("crash", 24000, 6000, 45); }},
    {"bass", Bass},
    {"subbass", SubBass},
    {"pluck", Pluck},
    {"lead", Lead},
    {"flute", Flute},
    {"keys", Keys},
    // Just intonation: major 4:5:6 and minor 10:12:15 over a 32-frame root cycle.
    {"padmajor",
     [] {
         return Pad("padmajor", 4096, {128, 160, 192});
     }},
    {"padminor",
     [] {
         return Pad("padminor", 4160, {130, 156, 195});
     }},
}};

}  // namespace

std::optional<ModSample> MakeInstrument(std::string_view kind) {
    for (const Kind& k : kKinds) {
        if (k.name == kind) return k.make();
    }
    return std::nullopt;
}

const std::vector<std::string_view>& InstrumentKinds() {
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> v;
        for (const Kind& k : kKinds) v.push_back(k.name);
        return v;
    }();
    return names;
}

}  // namespace mkdata
