// Video recording in this process through libavformat and libavcodec: the screen scaled to
// 1600x1200, the sound, both encoded on a writer thread of their own.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "hosts/picture_fit.h"
#include "hosts/screen.h"

namespace hosts {

// The picture of a 4:3 monitor at a whole vertical factor of the 200 (or 400) scan lines, so that
// the edges of the pixels stay sharp: mode 13h's 320x200 as blocks of 5x6, text mode's 720x400
// three times as high and fitted across as the window does it (nearest neighbour to three times
// as wide, then a smooth fit down).
constexpr int kVideoWidth = 1600;
constexpr int kVideoHeight = 1200;

// Where one picture goes in the encoder's form: planar 8-bit Y'CbCr 4:2:0, BT.709 with limited
// range (Y' 16-235), the two chroma planes at half the width and height.
struct VideoPlanes {
    std::uint8_t* data[3] = {};
    int stride[3] = {};
};

// Makes the pictures of a recording. It keeps what it worked out for the last screen (colour
// tables, scaling taps, the image itself), so that a frame costs the rows that changed.
class VideoPictureMaker {
  public:
    // The screen into `out`. With `holdsLast`, `out` holds the picture this maker made last (as
    // an encoder's frame does): then only what changed is drawn.
    void Make(const IndexedImage& image, const VideoPlanes& out, bool holdsLast = false);

  private:
    static constexpr int kRowCache = 4;  // the image rows a chroma line may read, at most
    using Tap = SharpTap;
    // One image row scaled across, in the three components (chroma already halved across), and
    // room for a word written at the last pixel.
    struct Row {
        int index = -1;
        std::uint8_t y[kVideoWidth + 8];
        std::uint8_t cb[kVideoWidth / 2 + 8];
        std::uint8_t cr[kVideoWidth / 2 + 8];
    };

    // Nearest neighbour up to a whole factor at least as large, then a linear fit down: an output
    // pixel blends two image pixels only where it meets the edge between two of them.
    static std::vector<Tap> Taps(int outputSize, int imageSize) {
        return SharpTaps(outputSize, imageSize,
                         std::max(1, (outputSize + imageSize - 1) / imageSize));
    }
    void Prepare(int width, int height);
    void SetColours(const std::array<std::uint8_t, 768>& rgb);
    const Row& ScaledRow(const IndexedImage& image, int index);
    void WholeBlocks(Row& row) const;

    int width_ = 0;
    int height_ = 0;
    // Across: the two image columns and the weight of the second, for each output column.
    std::array<std::uint16_t, kVideoWidth> first_{}, second_{}, weight_{};
    int blocks_ = 0;         // output columns a pixel, when whole and at most 8; else 0
    bool nearest_ = true;    // every weight is 0 (whole factors)
    std::vector<Tap> rows_;  // down: for each output line
    bool coloured_ = false;
    std::array<std::uint8_t, 768> rgb_{};
    std::array<std::uint8_t, 256> y_{}, cb_{}, cr_{};
    bool drawn_ = false;  // previous_ is what the last picture shows
    std::vector<std::uint8_t> previous_;
    std::vector<std::uint8_t> changed_;                           // for each image row
    std::array<std::uint8_t, kVideoWidth> y0_{}, cb0_{}, cr0_{};  // a row's colours
    std::array<Row, kRowCache> cache_;  // rows of the frame being made, by index % kRowCache
    int last_ = -1;                     // the row worked out last
};

// What a file is made with: the container, the encoders and their settings.
struct VideoFormat {
    using Settings = std::vector<std::pair<std::string, std::string>>;
    std::string muxer;
    std::string videoEncoder;
    Settings videoSettings;
    std::string audioEncoder;
    std::int64_t audioBitRate = 0;
    Settings muxerSettings;
};

// H.264 + AAC in MP4 (the index at the front, so a player can start before it has the whole
// file) for FILE.mp4; VP9 + Opus for FILE.webm.
VideoFormat VideoFormatFor(const std::string& path);

// What the writers ask to know whether the run is being ended (SIGTERM): then a frame does not wait
// for a full queue and the finish hurries. None: never.
void SetVideoStopCheck(bool (*stopRequested)());

// A recording of 70.086 frames a second with 48 kHz stereo sound. The caller's threads only
// queue; a writer thread converts, encodes and writes, and every wait for it is bounded, so no
// fault of the encoder or the disk can stop the run. A failure ends the recording at once: it is
// reported once through TakeFailure, and every later call does nothing.
class VideoRecorder {
  public:
    VideoRecorder();
    ~VideoRecorder();
    VideoRecorder(const VideoRecorder&) = delete;
    VideoRecorder& operator=(const VideoRecorder&) = delete;

    // Opens the encoders and the file (its header written); false with a message when it cannot.
    bool Start(const std::string& path, std::string& error);
    bool Start(const std::string& path, const VideoFormat& format, std::string& error);
    // Started and not failed: frames and sound are taken.
    bool Recording() const;

    // The next frame (1/70.086 s). Waits while the writer is a queue's length behind, so a
    // headless run goes as fast as the encoder; not past a SIGTERM or a stalled writer.
    void AddFrame(const IndexedImage& image);
    // Sound from any thread, as 48 kHz stereo; never waits for the writer (an audio callback
    // calls it).
    void AddAudio(const std::int16_t* stereo, std::size_t frames);
    void AddSilence(std::size_t frames);

    std::uint64_t Frames() const { return frames_; }
    std::uint64_t AudioFrames() const;
    bool Failed() const;
    // The failure, the first time it is asked for after it happened.
    std::optional<std::string> TakeFailure();

    // Encodes what is queued and completes the file, the sound padded with silence or cut to the
    // picture's length (no picture at all: black for as long as the sound). A SIGTERM meanwhile
    // drops the frames not yet encoded and completes the file with the rest. False when the file
    // could not be made; `error` then says why, unless TakeFailure has already said it.
    bool Finish(std::string& error);

    struct Shared;  // what the writer thread holds (it outlives a writer given up on)

  private:
    std::shared_ptr<Shared> shared_;
    std::thread writer_;
    std::string path_;
    std::uint64_t frames_ = 0;
};

}  // namespace hosts
