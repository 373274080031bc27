// The music driver: the native operations behind the driver file's gates, on libopenmpt.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/cpu.h"
#include "platform/host.h"

namespace music_driver {

// Error codes entry 2 reports in AX with the carry flag set.
enum TuneLoadError : std::uint16_t {
    kTuneNotFound = 2,         // as DOS reports a missing file
    kTuneUnreadable = 30,      // the file could not be opened or read
    kTuneNotPlayable = 0x100,  // the file is not a tune the music driver can play
    kTuneTooLarge = 0x101,     // the file is larger than kMaxTuneBytes; it is not read
};

// No tune of ours comes near this; a bigger file is refused before it is read.
constexpr std::uint32_t kMaxTuneBytes = 8u << 20;

// The music driver renders at most this many frames between two level updates (about 5 ms at 48
// kHz, near one tracker tick at the usual tempo).
constexpr std::size_t kChunkFrames = 256;

// Levels are published this much behind the sound at most; a longer output latency is cut to it.
constexpr std::size_t kMaxLatencyFrames = platform::kAudioRateHz;

// How far apart the music driver sets the left and right channels of a tune, in percent, as
// libopenmpt takes it: 0 is mono, 100 libopenmpt's own mix, 200 the widest. The Amiga played a
// ProTracker module's channels hard left and right, which is 200 here: libopenmpt's own mix already
// lets a third of each channel's amplitude into the other side (-9.5 dB). The default lets in about
// half
// (-6.4 dB), near the level of the usual headphone crossfeed settings: on headphones no voice plays
// in one ear alone, which tires over a whole run, while the left and right of the four voices stay
// plain to hear.
constexpr int kMinStereoSeparationPercent = 0;
constexpr int kMaxStereoSeparationPercent = 200;
constexpr int kDefaultStereoSeparationPercent = 70;

// What the music driver keeps of a loaded tune; defined in music_driver.cpp, so that only the music
// driver sees libopenmpt.
struct Tune;

// The music driver in native code. The machine's thread runs the gates (RunGate); the host pulls
// sound through Render, from its audio thread (window) or from the machine's thread (headless).
// Everything both sides share (the tune, the playing state, the status block pointer, the level
// snapshots) lives under one mutex; the status block words themselves are read and written as
// whole 16-bit atomic accesses, as the intro reads and writes them without a lock.
class MusicDriver : public platform::GateHandler, public platform::AudioSource {
  public:
    // `stereoSeparationPercent` holds for every tune the music driver loads; outside 0-200 it is
    // cut to that range.
    explicit MusicDriver(platform::Host& host,
                         int stereoSeparationPercent = kDefaultStereoSeparationPercent);
    ~MusicDriver() override;
    MusicDriver(const MusicDriver&) = delete;
    MusicDriver& operator=(const MusicDriver&) = delete;

    // Runs entry operation `gate.operation` (music::DriverOperation) for the machine's thread.
    void RunGate(const platform::Gate& gate, platform::Registers& regs, std::uint8_t* block,
                 std::size_t blockSize) override;
    // The block the music driver was prepared in goes back to the heap: the driver is gone, so its
    // tune stops and is unloaded and the music driver is no longer prepared, even when a damaged
    // driver file never called stop or unload. Other blocks are none of its business.
    void LetGoOfBlock(const std::uint8_t* block, std::size_t blockSize) override;
    // Fills `frames` stereo frames: the playing tune at the status block's volume, or silence.
    // Publishes the channel levels after every chunk of at most kChunkFrames frames.
    void Render(std::int16_t* stereo, std::size_t frames) override;
    // The levels are published `frames` behind the sound, to match what the speaker plays.
    void SetOutputLatency(std::size_t frames) override;

    // Closes the output: no Render runs and the block is not touched after this returns.
    void Shutdown();

    // True once entry 0 found a usable status block, until its block is given back (machine
    // thread only).
    bool Prepared() const { return prepared_; }

  private:
    struct LevelSnapshot {
        std::uint64_t endFrame = 0;  // the tune's frame count at the end of the chunk
        std::array<std::uint16_t, 4> levels{};
    };
    static constexpr std::size_t kSnapshots = 256;

    void Prepare(std::uint16_t statusOffset, const std::uint8_t* block, std::size_t blockSize);
    void LoadTune(platform::Registers& regs);
    void StartTune(std::uint8_t* block, std::size_t blockSize);
    void StopTune();
    // Stops the tune and frees it; once this returns the audio side has let go of the block.
    void UnloadTune();

    // Under mutex_:
    void StopLocked();
    void RenderChunk(std::int16_t* stereo, std::size_t frames);
    void PushSnapshot(const LevelSnapshot& snapshot);
    void PublishDueLevels();
    void StoreLevels(const std::array<std::uint16_t, 4>& levels);

    platform::Host& host_;
    const int stereoSeparationPercent_;

    // Machine thread only.
    bool prepared_ = false;
    const std::uint8_t* block_ = nullptr;  // the block entry 0 prepared in; tunes start only there
    std::uint16_t statusOffset_ = 0;
    bool outputOpen_ = false;

    std::mutex mutex_;
    std::unique_ptr<Tune> tune_;
    bool playing_ = false;
    std::uint16_t* status_ = nullptr;  // set from StartTune to StopTune only
    std::uint64_t playedFrames_ = 0;   // since StartTune
    std::size_t latencyFrames_ = 0;
    std::array<LevelSnapshot, kSnapshots> snapshots_{};
    std::size_t firstSnapshot_ = 0;
    std::size_t snapshotCount_ = 0;
    std::array<float, kChunkFrames * 2> mix_{};
};

}  // namespace music_driver
