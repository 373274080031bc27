// The music driver: gates, tune loading, libopenmpt playback, volume and level words.
#include "music_driver/music_driver.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <libopenmpt/libopenmpt.hpp>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "music/driver_format.h"
#include "platform/files.h"

namespace music_driver {

struct Tune {
    // libopenmpt writes its warnings to a stream that must outlive the module. A stream without a
    // buffer swallows them: standard output is the intro's console, and a tune that loads with
    // warnings is no error of ours. Declared first, so it is destroyed last.
    std::ostream silentLog{nullptr};
    std::unique_ptr<openmpt::module> module;
    std::int32_t channels = 0;
    bool rendered = false;  // has played since it was loaded (a restart then rewinds it)
};

namespace {

constexpr std::size_t kLevelChannels = 4;
constexpr std::uint16_t kFullVolume = 64;
constexpr std::uint16_t kFullLevel = 64;

// libopenmpt's VU of a channel follows the note's volume, not its waveform: on each side it is
// volume x pan, doubled when a note starts and falling back to that within about 0.3 s. Both sides
// of a full-volume note in a 4-channel module add up to about 1.5 at the note's start and 0.75
// while it is held, so 1.5 is the top of the scale: a new loud note reaches the top, a held one
// sits at half height, and a quiet one stays low.
constexpr float kFullScaleVu = 1.5f;

constexpr std::size_t kReadChunkBytes = 64 * 1024;

std::uint16_t LoadWord(std::uint16_t* word) {
    return std::atomic_ref<std::uint16_t>(*word).load(std::memory_order_relaxed);
}

void StoreWord(std::uint16_t* word, std::uint16_t value) {
    std::atomic_ref<std::uint16_t>(*word).store(value, std::memory_order_relaxed);
}

// Whether a status block at `offset` lies inside a block of `blockSize` bytes, word-aligned.
bool StatusBlockFits(const std::uint8_t* block, std::size_t blockSize, std::uint16_t offset) {
    if (block == nullptr) return false;
    if (std::size_t{offset} + music::kStatusWords * 2 > blockSize) return false;
    return reinterpret_cast<std::uintptr_t>(block + offset) % alignof(std::uint16_t) == 0;
}

// The zero-terminated name behind DS:DX, never read past the caller's buffer.
std::string NameAt(const platform::Registers& regs) {
    std::string name;
    for (std::size_t i = 0; regs.pointer != nullptr && i < regs.pointerLimit; ++i) {
        if (regs.pointer[i] == 0) break;
        name += static_cast<char>(regs.pointer[i]);
    }
    return name;
}

// Reads the named tune through the machine's file service. Returns 0 and fills `bytes`, or the
// error code entry 2 reports.
std::uint16_t ReadTuneFile(const std::string& name, std::vector<std::uint8_t>& bytes) {
    platform::File file;
    const std::uint16_t opened = platform::Reset(file, name, 1);
    if (opened == platform::kFileNotFound) return kTuneNotFound;
    if (opened != platform::kIoOk) return kTuneUnreadable;
    // Size first, without reading: a byte past the cap means the file is too large to be a tune.
    std::uint8_t probe = 0;
    std::uint32_t delivered = 0;
    if (platform::Seek(file, kMaxTuneBytes) == platform::kIoOk &&
        platform::BlockRead(file, &probe, 1, &delivered) == platform::kIoOk && delivered == 1) {
        platform::Close(file);
        return kTuneTooLarge;
    }
    std::uint16_t error = platform::Seek(file, 0);
    while (error == platform::kIoOk) {
        const std::size_t at = bytes.size();
        bytes.resize(at + kReadChunkBytes);
        error = platform::BlockRead(file, bytes.data() + at, kReadChunkBytes, &delivered);
        bytes.resize(at + (error == platform::kIoOk ? delivered : 0));
        if (delivered < kReadChunkBytes || bytes.size() > kMaxTuneBytes) break;
    }
    const std::uint16_t closed = platform::Close(file);
    if (error != platform::kIoOk || closed != platform::kIoOk) return kTuneUnreadable;
    if (bytes.size() > kMaxTuneBytes) return kTuneTooLarge;  // it grew while we read it
    return platform::kIoOk;
}

// A tune libopenmpt can play, looping for ever, or nullptr.
std::unique_ptr<Tune> MakeTune(const std::vector<std::uint8_t>& bytes,
                               int stereoSeparationPercent) {
    if (bytes.empty()) return nullptr;
    auto tune = std::make_unique<Tune>();
    try {
        tune->module =
            std::make_unique<openmpt::module>(bytes.data(), bytes.size(), tune->silentLog);
        tune->module->set_repeat_count(-1);
        // No interpolation between sample points, as the Amiga's Paula played ProTracker modules:
        // the crisp sound these tunes were written for, and the cheapest mixing.
        tune->module->set_render_param(openmpt::module::RENDER_INTERPOLATIONFILTER_LENGTH, 1);
        tune->module->set_render_param(openmpt::module::RENDER_STEREOSEPARATION_PERCENT,
                                       stereoSeparationPercent);
        tune->channels = tune->module->get_num_channels();
    } catch (...) {
        // libopenmpt reports every refusal by an exception; none leaves the music driver.
        return nullptr;
    }
    return tune;
}

// Rounds half away from zero as std::lround does, in float arithmetic: the conversion truncates
// towards zero, and what it cut off is exact in float (the same result as lround for every float
// in range, checked for all of them). Out of range is full scale; not a number is -32768.
std::int16_t ToSample(float value, float gain) {
    float scaled = value * gain;
    scaled = scaled >= -32768.0f ? std::min(scaled, 32767.0f) : -32768.0f;
    const auto whole = static_cast<std::int32_t>(scaled);
    const float fraction = scaled - static_cast<float>(whole);
    return static_cast<std::int16_t>(whole + static_cast<std::int32_t>(fraction >= 0.5f) -
                                     static_cast<std::int32_t>(fraction <= -0.5f));
}

// ToSample for `count` samples; eight at a time where SSE2 is there (every x86-64), which the
// compilers do not find on their own.
void ToSamples(const float* mix, std::size_t count, float gain, std::int16_t* out) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128 scale = _mm_set1_ps(gain);
    const __m128 low = _mm_set1_ps(-32768.0f);
    const __m128 high = _mm_set1_ps(32767.0f);
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 minusHalf = _mm_set1_ps(-0.5f);
    const auto four = [&](const float* at) {
        // max takes its second operand when the first is not a number, as ToSample does.
        const __m128 scaled =
            _mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_loadu_ps(at), scale), low), high);
        __m128i whole = _mm_cvttps_epi32(scaled);
        const __m128 fraction = _mm_sub_ps(scaled, _mm_cvtepi32_ps(whole));
        // A true comparison is all ones, -1: subtracting it adds one.
        whole = _mm_sub_epi32(whole, _mm_castps_si128(_mm_cmpge_ps(fraction, half)));
        return _mm_add_epi32(whole, _mm_castps_si128(_mm_cmple_ps(fraction, minusHalf)));
    };
    for (; i + 8 <= count; i += 8) {
        const __m128i samples = _mm_packs_epi32(four(mix + i), four(mix + i + 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), samples);
    }
#endif
    for (; i < count; ++i) out[i] = ToSample(mix[i], gain);
}

}  // namespace

MusicDriver::MusicDriver(platform::Host& host, int stereoSeparationPercent)
    : host_(host),
      stereoSeparationPercent_(std::clamp(stereoSeparationPercent, kMinStereoSeparationPercent,
                                          kMaxStereoSeparationPercent)) {}

MusicDriver::~MusicDriver() {
    Shutdown();
}

void MusicDriver::Shutdown() {
    // Not under the mutex: a host's CloseAudio waits for a Render in progress to end.
    if (outputOpen_) {
        host_.CloseAudio();
        outputOpen_ = false;
    }
    UnloadTune();
}

void MusicDriver::RunGate(const platform::Gate& gate, platform::Registers& regs,
                          std::uint8_t* block, std::size_t blockSize) {
    switch (gate.operation) {
        case music::kOpPrepare:
            Prepare(gate.operand, block, blockSize);
            break;
        case music::kOpStartOutput:
            // Not under the mutex: a host may start pulling sound before OpenAudio returns.
            if (prepared_ && !outputOpen_) {
                outputOpen_ = true;
                host_.OpenAudio(this);
            }
            break;
        case music::kOpLoadTune:
            LoadTune(regs);
            break;
        case music::kOpStartTune:
            StartTune(block, blockSize);
            break;
        case music::kOpStopTune:
            StopTune();
            break;
        case music::kOpUnloadTune:
            UnloadTune();
            break;
        default:
            break;
    }
}

void MusicDriver::Prepare(std::uint16_t statusOffset, const std::uint8_t* block,
                          std::size_t blockSize) {
    // A status block outside the block or off a word boundary leaves the music driver silent: it
    // would write where it must not, or could not write whole words.
    prepared_ = StatusBlockFits(block, blockSize, statusOffset);
    block_ = prepared_ ? block : nullptr;
    statusOffset_ = prepared_ ? statusOffset : 0;
}

void MusicDriver::LetGoOfBlock(const std::uint8_t* block, std::size_t /*blockSize*/) {
    // A far call runs gates only with the first byte of a heap block as their code segment, so a
    // block given back is either the one prepared in or none of the music driver's.
    if (block_ == nullptr || block != block_) return;
    UnloadTune();
    prepared_ = false;
    block_ = nullptr;
    statusOffset_ = 0;
}

void MusicDriver::LoadTune(platform::Registers& regs) {
    // A new tune replaces the old one, even when it fails to load: the intro calls no stop after
    // a failed load, so an old tune must not play on.
    UnloadTune();

    std::vector<std::uint8_t> bytes;
    const std::uint16_t error = ReadTuneFile(NameAt(regs), bytes);
    std::unique_ptr<Tune> tune =
        error == platform::kIoOk ? MakeTune(bytes, stereoSeparationPercent_) : nullptr;
    if (tune == nullptr) {
        regs.carry = true;
        regs.ax = error != platform::kIoOk ? error : static_cast<std::uint16_t>(kTuneNotPlayable);
        return;
    }
    regs.carry = false;
    regs.ax = 0;
    const std::lock_guard lock(mutex_);
    tune_ = std::move(tune);
}

void MusicDriver::StartTune(std::uint8_t* block, std::size_t blockSize) {
    // Only in the block the music driver was prepared in: the one it lets go of when it is given
    // back.
    if (!prepared_ || block != block_ || !StatusBlockFits(block, blockSize, statusOffset_)) return;
    const std::lock_guard lock(mutex_);
    if (tune_ == nullptr || playing_) return;
    if (tune_->rendered) {
        // Every start plays the tune from its beginning.
        try {
            tune_->module->set_position_order_row(0, 0);
        } catch (...) {
            return;
        }
    }
    status_ = reinterpret_cast<std::uint16_t*>(block + statusOffset_);
    playing_ = true;
    playedFrames_ = 0;
    firstSnapshot_ = 0;
    snapshotCount_ = 0;
}

void MusicDriver::StopTune() {
    const std::lock_guard lock(mutex_);
    StopLocked();
}

void MusicDriver::UnloadTune() {
    std::unique_ptr<Tune> tune;
    {
        const std::lock_guard lock(mutex_);
        StopLocked();
        tune = std::move(tune_);
    }
    // Destroyed outside the mutex, so that the audio side never waits for it.
}

void MusicDriver::StopLocked() {
    if (status_ != nullptr) StoreLevels({});
    // From here on nothing of the music driver touches the block until the next start.
    status_ = nullptr;
    playing_ = false;
    snapshotCount_ = 0;
}

void MusicDriver::SetOutputLatency(std::size_t frames) {
    const std::lock_guard lock(mutex_);
    latencyFrames_ = std::min(frames, kMaxLatencyFrames);
}

void MusicDriver::Render(std::int16_t* stereo, std::size_t frames) {
    if (stereo == nullptr) return;
    const std::lock_guard lock(mutex_);
    while (frames > 0) {
        const std::size_t chunk = std::min(frames, kChunkFrames);
        RenderChunk(stereo, chunk);
        stereo += chunk * 2;
        frames -= chunk;
    }
}

void MusicDriver::RenderChunk(std::int16_t* stereo, std::size_t frames) {
    if (!playing_ || tune_ == nullptr || status_ == nullptr) {
        std::memset(stereo, 0, frames * 2 * sizeof(std::int16_t));
        return;
    }
    openmpt::module& module = *tune_->module;
    std::size_t rendered = 0;
    LevelSnapshot snapshot;
    try {
        rendered = module.read_interleaved_stereo(platform::kAudioRateHz, frames, mix_.data());
        tune_->rendered = true;
        // The tune's own levels: channel k of the bars is the loudest of the module's channels
        // k, k + 4, k + 8..., so that tunes with more than four channels move them too.
        for (std::int32_t c = 0; c < tune_->channels; ++c) {
            const float vu =
                module.get_current_channel_vu_left(c) + module.get_current_channel_vu_right(c);
            if (!(vu > 0.0f)) continue;  // silent (or not a number)
            const float level = std::clamp(vu / kFullScaleVu, 0.0f, 1.0f) * kFullLevel;
            auto& slot = snapshot.levels[static_cast<std::size_t>(c) % kLevelChannels];
            slot = std::max(slot, static_cast<std::uint16_t>(std::lround(level)));
        }
    } catch (...) {
        rendered = 0;
        snapshot.levels = {};
    }
    rendered = std::min(rendered, frames);

    // The volume word as the intro last wrote it: 64 is full, 0 silence; more than 64 is full.
    const std::uint16_t volume = std::min(LoadWord(status_ + music::kVolumeWord), kFullVolume);
    const float gain = 32768.0f * static_cast<float>(volume) / kFullVolume;
    ToSamples(mix_.data(), rendered * 2, gain, stereo);
    std::memset(stereo + rendered * 2, 0, (frames - rendered) * 2 * sizeof(std::int16_t));

    // The levels are those of what is heard: they fall with the volume as the scenes fade out.
    for (std::uint16_t& level : snapshot.levels) {
        level = static_cast<std::uint16_t>((level * volume + kFullVolume / 2) / kFullVolume);
    }
    playedFrames_ += frames;
    snapshot.endFrame = playedFrames_;
    PushSnapshot(snapshot);
    PublishDueLevels();
}

void MusicDriver::PushSnapshot(const LevelSnapshot& snapshot) {
    if (snapshotCount_ == kSnapshots) {
        // Many tiny renders under a long latency: the oldest levels go out a little early.
        StoreLevels(snapshots_[firstSnapshot_].levels);
        firstSnapshot_ = (firstSnapshot_ + 1) % kSnapshots;
        --snapshotCount_;
    }
    snapshots_[(firstSnapshot_ + snapshotCount_) % kSnapshots] = snapshot;
    ++snapshotCount_;
}

void MusicDriver::PublishDueLevels() {
    // A chunk is heard once the output has played the latency's worth of frames rendered after it.
    const LevelSnapshot* due = nullptr;
    while (snapshotCount_ > 0 &&
           snapshots_[firstSnapshot_].endFrame + latencyFrames_ <= playedFrames_) {
        due = &snapshots_[firstSnapshot_];
        firstSnapshot_ = (firstSnapshot_ + 1) % kSnapshots;
        --snapshotCount_;
    }
    if (due != nullptr) StoreLevels(due->levels);
}

void MusicDriver::StoreLevels(const std::array<std::uint16_t, 4>& levels) {
    for (std::size_t k = 0; k < kLevelChannels; ++k) {
        StoreWord(status_ + music::kFirstLevelWord + k, levels[k]);
    }
}

}  // namespace music_driver
