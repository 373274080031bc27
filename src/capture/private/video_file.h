// One video file made through libavformat and libavcodec on the calling thread: the muxer, both
// encoders, and what they are given.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "capture/capture.h"
#include "capture/private/video_picture.h"
#include "capture/private/video_sink.h"
#include "screen/screen.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;

namespace hosts {

// What a file is made with: the container, the encoders and their settings, and the picture.
struct VideoFormat {
    using Settings = std::vector<std::pair<std::string, std::string>>;
    enum class Picture {
        FourThree,  // 1600x1200 as a 4:3 monitor showed it, Y'CbCr 4:2:0 (VideoPictureMaker)
        Archive,    // 2880x400 in whole blocks, the screen's own RGB (MakeArchivePicture)
    };
    Picture picture = Picture::FourThree;
    std::string muxer;
    std::string videoEncoder;
    Settings videoSettings;
    std::string audioEncoder;
    std::int64_t audioBitRate = 0;
    Settings muxerSettings;
};

// H.264 + AAC in a fragmented MP4 for RecordKind::Mp4, VP9 + Opus in WebM for RecordKind::Webm,
// FFV1 + FLAC in Matroska (lossless: the archival master) for RecordKind::Mkv; each plays up to
// the last second written when the recording is cut off.
VideoFormat VideoFormatFor(RecordKind kind);

// One file being made, on one thread: the muxer, both encoders and their frames.
class VideoFile {
  public:
    explicit VideoFile(std::atomic<std::uint64_t>* progress) : progress_(progress) {}
    ~VideoFile();
    VideoFile(const VideoFile&) = delete;
    VideoFile& operator=(const VideoFile&) = delete;

    bool Open(const std::string& path, const VideoFormat& format, std::string& error);
    // The next picture, then the sound given that plays while it is shown.
    bool AddPicture(const IndexedImage& image, std::string& error);
    // Sound to be encoded as the pictures it goes with come.
    void AddSound(const std::int16_t* stereo, std::size_t frames);
    // The sound cut or padded with silence to the picture's length, what the encoders still
    // hold, the trailer; the file closed. Once `late` says so, the pictures the video encoder
    // still holds are dropped instead of encoded (each costs a whole picture's encoding), so
    // that a file finished in a hurry is complete in time: its picture may then end a few
    // frames before its sound.
    bool Finish(std::string& error, const std::function<bool()>& late = {});

    std::uint64_t Pictures() const { return pictures_; }
    // Sound given so far, encoded or waiting.
    std::uint64_t SoundFrames() const { return soundFrames_ + soundQueue_.size() / 2; }

  private:
    bool OpenVideo(const VideoFormat& format, std::string& error);
    // The muxer's output on our own descriptor (see OpenTarget).
    bool OpenOutput(const std::string& path, std::string& error);
    // Writes out what the output holds and closes it; false with what failed.
    bool CloseOutput(std::string& error);
    bool OpenAudio(const VideoFormat& format, std::string& error);
    // The waiting sound up to `until` frames from the start, in whole encoder frames; with
    // `last`, the rest too.
    bool EncodeSound(std::uint64_t until, bool last, std::string& error);
    bool EncodeSoundFrame(const std::int16_t* stereo, int frames, std::string& error);
    // Gives the encoder a frame (null: the end) and writes what it gives back; a drain stops
    // when `late` says so.
    bool Encode(AVCodecContext* codec, AVStream* stream, const AVFrame* frame, std::string& error,
                const std::function<bool()>& late = {});

    std::atomic<std::uint64_t>* progress_;
    int fd_ = -1;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* video_ = nullptr;
    AVCodecContext* audio_ = nullptr;
    AVStream* videoStream_ = nullptr;
    AVStream* audioStream_ = nullptr;
    AVFrame* picture_ = nullptr;
    AVFrame* sound_ = nullptr;
    AVPacket* packet_ = nullptr;
    int soundFrameSize_ = 1024;
    std::vector<std::int16_t> soundQueue_;  // not yet encoded
    std::uint64_t pictures_ = 0;
    std::uint64_t soundFrames_ = 0;  // handed to the encoder
    bool archive_ = false;           // VideoFormat::Picture::Archive
    VideoPictureMaker maker_;
};

}  // namespace hosts
