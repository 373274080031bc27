// Video recording in this process through libavformat and libavcodec: the screen scaled to
// 1600x1200, the sound, both encoded on a writer thread of their own.
#include "hosts/video.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/clock.h"
#include "platform/host.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
}

namespace hosts {

namespace {

std::atomic<bool (*)()> stopCheck{nullptr};

bool StopRequested() {
    bool (*check)() = stopCheck.load(std::memory_order_relaxed);
    return check != nullptr && check();
}

using Clock = std::chrono::steady_clock;

// How far the frames may run ahead of the writer before AddFrame waits: half a second.
constexpr std::size_t kQueueFrames = 35;
// How often a waiting caller looks at the writer's progress and for SIGTERM.
constexpr std::chrono::milliseconds kPoll{20};
// A writer that has not written a packet for this long is taken to be stuck (a write that
// never returns): the recording fails instead of waiting on.
constexpr std::chrono::seconds kStallLimit{10};
// After a SIGTERM the file is completed with what has been encoded, within this time; the
// process has to be gone within a second.
constexpr std::chrono::milliseconds kHurryLimit{700};

// Threads for the picture's encoder (see OpenVideo).
constexpr int kEncoderThreads = 4;

// Rec. 709 luma weights.
constexpr double kRed = 0.2126;
constexpr double kBlue = 0.0722;
constexpr double kGreen = 1.0 - kRed - kBlue;

// Sound frames that play while the first `pictures` pictures are shown.
std::uint64_t SoundLength(std::uint64_t pictures) {
    return platform::AudioFrameAt(platform::RetraceTimeUs(pictures));
}

std::uint8_t Blend(std::uint8_t a, std::uint8_t b, std::uint32_t weight) {
    return static_cast<std::uint8_t>((a * (256 - weight) + b * weight + 128) >> 8);
}

// libav* say more about a failure in their log than in its code ("width not divisible by 2"
// beside "Invalid argument"): the first error logged on this thread since this was last
// cleared, to go with it. Nothing of their log is printed.
thread_local std::string firstLogged;

extern "C" void OnLibavLog(void* object, int level, const char* format, va_list arguments) {
    if (level > AV_LOG_ERROR || !firstLogged.empty()) return;
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    std::string line(text);
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
    const AVClass* kind = object != nullptr ? *static_cast<const AVClass* const*>(object) : nullptr;
    if (kind != nullptr && kind->item_name != nullptr) {
        line = std::string(kind->item_name(object)) + ": " + line;
    }
    firstLogged = line;
}

void ListenToLibav() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(OnLibavLog); });
}

// "what: the code's text (what the library logged)".
std::string Describe(const std::string& what, int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    std::string message = what + ": " + text;
    if (!firstLogged.empty()) message += " (" + firstLogged + ")";
    return message;
}

class Dictionary {
  public:
    explicit Dictionary(const VideoFormat::Settings& settings) {
        for (const auto& [key, value] : settings) {
            av_dict_set(&entries_, key.c_str(), value.c_str(), 0);
        }
    }
    ~Dictionary() { av_dict_free(&entries_); }
    Dictionary(const Dictionary&) = delete;
    Dictionary& operator=(const Dictionary&) = delete;
    AVDictionary** Get() { return &entries_; }
    // A setting that nobody took (a misspelt name would otherwise pass unnoticed).
    const char* Unused() const {
        const AVDictionaryEntry* entry = av_dict_get(entries_, "", nullptr, AV_DICT_IGNORE_SUFFIX);
        return entry != nullptr ? entry->key : nullptr;
    }

  private:
    AVDictionary* entries_ = nullptr;
};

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
    // hold, the trailer; the file closed.
    bool Finish(std::string& error);

    std::uint64_t Pictures() const { return pictures_; }
    // Sound given so far, encoded or waiting.
    std::uint64_t SoundFrames() const { return soundFrames_ + soundQueue_.size() / 2; }

  private:
    bool OpenVideo(const VideoFormat& format, std::string& error);
    bool OpenAudio(const VideoFormat& format, std::string& error);
    // The waiting sound up to `until` frames from the start, in whole encoder frames; with
    // `last`, the rest too.
    bool EncodeSound(std::uint64_t until, bool last, std::string& error);
    bool EncodeSoundFrame(const std::int16_t* stereo, int frames, std::string& error);
    bool Encode(AVCodecContext* codec, AVStream* stream, const AVFrame* frame, std::string& error);

    std::atomic<std::uint64_t>* progress_;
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
    VideoPictureMaker maker_;
};

VideoFile::~VideoFile() {
    if (format_ != nullptr && format_->pb != nullptr) avio_closep(&format_->pb);
    avformat_free_context(format_);
    avcodec_free_context(&video_);
    avcodec_free_context(&audio_);
    av_frame_free(&picture_);
    av_frame_free(&sound_);
    av_packet_free(&packet_);
}

bool VideoFile::Open(const std::string& path, const VideoFormat& format, std::string& error) {
    ListenToLibav();
    firstLogged.clear();
    // "file:": a name with a colon is not taken for another protocol.
    const std::string url = "file:" + path;
    int code = avformat_alloc_output_context2(&format_, nullptr, format.muxer.c_str(), url.c_str());
    if (code < 0 || format_ == nullptr) {
        error =
            Describe("no " + format.muxer + " muxer", code < 0 ? code : AVERROR_MUXER_NOT_FOUND);
        return false;
    }
    packet_ = av_packet_alloc();
    if (packet_ == nullptr) {
        error = Describe("no memory", AVERROR(ENOMEM));
        return false;
    }
    if (!OpenVideo(format, error) || !OpenAudio(format, error)) return false;
    // A named pipe would hold the open (and the run's end) until something reads it.
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode))) {
        error = "it is a pipe or a socket, not a file";
        return false;
    }
    firstLogged.clear();
    code = avio_open2(&format_->pb, url.c_str(), AVIO_FLAG_WRITE, nullptr, nullptr);
    if (code < 0) {
        error = Describe("opening the file", code);
        return false;
    }
    Dictionary settings(format.muxerSettings);
    firstLogged.clear();
    code = avformat_write_header(format_, settings.Get());
    if (code < 0) {
        error = Describe("writing the file's header", code);
        return false;
    }
    if (const char* unused = settings.Unused()) {
        error = "the " + format.muxer + " muxer has no setting " + unused;
        return false;
    }
    return true;
}

bool VideoFile::OpenVideo(const VideoFormat& format, std::string& error) {
    const AVCodec* codec = avcodec_find_encoder_by_name(format.videoEncoder.c_str());
    if (codec == nullptr) {
        error = "this libavcodec has no " + format.videoEncoder + " encoder";
        return false;
    }
    video_ = avcodec_alloc_context3(codec);
    picture_ = av_frame_alloc();
    if (video_ == nullptr || picture_ == nullptr) {
        error = Describe("no memory", AVERROR(ENOMEM));
        return false;
    }
    const int rate = static_cast<int>(platform::kRetraceRateMilliHz);
    video_->width = kVideoWidth;
    video_->height = kVideoHeight;
    video_->pix_fmt = AV_PIX_FMT_YUV420P;
    video_->time_base = AVRational{1000, rate};
    video_->framerate = AVRational{rate, 1000};
    video_->sample_aspect_ratio = AVRational{1, 1};
    video_->color_range = AVCOL_RANGE_MPEG;
    video_->color_primaries = AVCOL_PRI_BT709;
    video_->color_trc = AVCOL_TRC_BT709;
    video_->colorspace = AVCOL_SPC_BT709;
    // The default is one. x264's own choice (1.5 a core) makes a whole recording slower here
    // than four (more frames in flight, each of them worse predicted) and takes twice the memory.
    video_->thread_count = kEncoderThreads;
    if ((format_->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
        video_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    Dictionary settings(format.videoSettings);
    firstLogged.clear();
    int code = avcodec_open2(video_, codec, settings.Get());
    if (code < 0) {
        error = Describe("the " + format.videoEncoder + " encoder refused its settings", code);
        return false;
    }
    if (const char* unused = settings.Unused()) {
        error = "the " + format.videoEncoder + " encoder has no setting " + unused;
        return false;
    }
    videoStream_ = avformat_new_stream(format_, nullptr);
    if (videoStream_ == nullptr) {
        error = Describe("no memory", AVERROR(ENOMEM));
        return false;
    }
    code = avcodec_parameters_from_context(videoStream_->codecpar, video_);
    videoStream_->time_base = video_->time_base;
    videoStream_->avg_frame_rate = video_->framerate;
    picture_->format = video_->pix_fmt;
    picture_->width = video_->width;
    picture_->height = video_->height;
    if (code >= 0) code = av_frame_get_buffer(picture_, 0);
    if (code < 0) {
        error = Describe("setting up the picture", code);
        return false;
    }
    return true;
}

bool VideoFile::OpenAudio(const VideoFormat& format, std::string& error) {
    const AVCodec* codec = avcodec_find_encoder_by_name(format.audioEncoder.c_str());
    if (codec == nullptr) {
        error = "this libavcodec has no " + format.audioEncoder + " encoder";
        return false;
    }
    audio_ = avcodec_alloc_context3(codec);
    sound_ = av_frame_alloc();
    if (audio_ == nullptr || sound_ == nullptr) {
        error = Describe("no memory", AVERROR(ENOMEM));
        return false;
    }
    // Our samples are 16-bit stereo; an encoder takes them as they are, or as floats.
    AVSampleFormat sampleFormat = AV_SAMPLE_FMT_NONE;
    for (const AVSampleFormat wanted : {AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_FLTP}) {
        for (const AVSampleFormat* f = codec->sample_fmts; f != nullptr && *f != AV_SAMPLE_FMT_NONE;
             ++f) {
            if (*f == wanted && sampleFormat == AV_SAMPLE_FMT_NONE) sampleFormat = wanted;
        }
    }
    if (codec->sample_fmts == nullptr) sampleFormat = AV_SAMPLE_FMT_S16;
    if (sampleFormat == AV_SAMPLE_FMT_NONE) {
        error = "the " + format.audioEncoder + " encoder takes neither 16-bit nor float samples";
        return false;
    }
    audio_->sample_fmt = sampleFormat;
    audio_->sample_rate = platform::kAudioRateHz;
    av_channel_layout_default(&audio_->ch_layout, 2);
    audio_->bit_rate = format.audioBitRate;
    audio_->time_base = AVRational{1, platform::kAudioRateHz};
    if ((format_->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
        audio_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    firstLogged.clear();
    int code = avcodec_open2(audio_, codec, nullptr);
    if (code < 0) {
        error = Describe("the " + format.audioEncoder + " encoder refused its settings", code);
        return false;
    }
    if (audio_->frame_size > 0 && (codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) == 0) {
        soundFrameSize_ = audio_->frame_size;
    }
    audioStream_ = avformat_new_stream(format_, nullptr);
    if (audioStream_ == nullptr) {
        error = Describe("no memory", AVERROR(ENOMEM));
        return false;
    }
    code = avcodec_parameters_from_context(audioStream_->codecpar, audio_);
    audioStream_->time_base = audio_->time_base;
    sound_->format = audio_->sample_fmt;
    sound_->sample_rate = audio_->sample_rate;
    sound_->nb_samples = soundFrameSize_;
    if (code >= 0) code = av_channel_layout_copy(&sound_->ch_layout, &audio_->ch_layout);
    if (code >= 0) code = av_frame_get_buffer(sound_, 0);
    if (code < 0) {
        error = Describe("setting up the sound", code);
        return false;
    }
    return true;
}

bool VideoFile::AddPicture(const IndexedImage& image, std::string& error) {
    firstLogged.clear();
    const int code = av_frame_make_writable(picture_);  // the encoder may still hold the last one
    if (code < 0) {
        error = Describe("setting up the picture", code);
        return false;
    }
    VideoPlanes planes;
    for (int i = 0; i < 3; ++i) {
        planes.data[i] = picture_->data[i];
        planes.stride[i] = picture_->linesize[i];
    }
    // The frame still holds the last picture: av_frame_make_writable copies it when the encoder
    // kept a reference.
    maker_.Make(image, planes, pictures_ > 0);
    picture_->pts = static_cast<std::int64_t>(pictures_++);
    if (!Encode(video_, videoStream_, picture_, error)) return false;
    progress_->fetch_add(1, std::memory_order_relaxed);
    return EncodeSound(SoundLength(pictures_), false, error);
}

void VideoFile::AddSound(const std::int16_t* stereo, std::size_t frames) {
    soundQueue_.insert(soundQueue_.end(), stereo, stereo + frames * 2);
}

bool VideoFile::EncodeSound(std::uint64_t until, bool last, std::string& error) {
    const auto whole = static_cast<std::uint64_t>(soundFrameSize_);
    std::size_t at = 0;
    const auto waiting = [&] { return (soundQueue_.size() - at) / 2; };
    while (waiting() >= whole && soundFrames_ + whole <= until) {
        if (!EncodeSoundFrame(&soundQueue_[at], soundFrameSize_, error)) return false;
        at += whole * 2;
    }
    if (last && waiting() > 0 &&
        !EncodeSoundFrame(&soundQueue_[at], static_cast<int>(waiting()), error)) {
        return false;
    }
    soundQueue_.erase(soundQueue_.begin(), soundQueue_.begin() + static_cast<std::ptrdiff_t>(at));
    if (last) soundQueue_.clear();
    return true;
}

bool VideoFile::EncodeSoundFrame(const std::int16_t* stereo, int frames, std::string& error) {
    firstLogged.clear();
    const int code = av_frame_make_writable(sound_);
    if (code < 0) {
        error = Describe("setting up the sound", code);
        return false;
    }
    sound_->nb_samples = frames;
    switch (audio_->sample_fmt) {
        case AV_SAMPLE_FMT_S16:
            std::memcpy(sound_->data[0], stereo, static_cast<std::size_t>(frames) * 4);
            break;
        case AV_SAMPLE_FMT_FLT: {
            auto* out = reinterpret_cast<float*>(sound_->data[0]);
            for (int i = 0; i < frames * 2; ++i) out[i] = stereo[i] / 32768.0F;
            break;
        }
        default: {  // AV_SAMPLE_FMT_FLTP
            auto* left = reinterpret_cast<float*>(sound_->data[0]);
            auto* right = reinterpret_cast<float*>(sound_->data[1]);
            for (int i = 0; i < frames; ++i) {
                left[i] = stereo[2 * i] / 32768.0F;
                right[i] = stereo[2 * i + 1] / 32768.0F;
            }
            break;
        }
    }
    sound_->pts = static_cast<std::int64_t>(soundFrames_);
    soundFrames_ += static_cast<std::uint64_t>(frames);
    return Encode(audio_, audioStream_, sound_, error);
}

bool VideoFile::Encode(AVCodecContext* codec, AVStream* stream, const AVFrame* frame,
                       std::string& error) {
    firstLogged.clear();
    int code = avcodec_send_frame(codec, frame);
    if (code < 0) {
        error = Describe(std::string("the ") + codec->codec->name + " encoder failed", code);
        return false;
    }
    for (;;) {
        code = avcodec_receive_packet(codec, packet_);
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return true;
        if (code < 0) {
            error = Describe(std::string("the ") + codec->codec->name + " encoder failed", code);
            return false;
        }
        av_packet_rescale_ts(packet_, codec->time_base, stream->time_base);
        packet_->stream_index = stream->index;
        code = av_interleaved_write_frame(format_, packet_);  // takes the packet's data
        if (code < 0) {
            error = Describe("writing the file", code);
            return false;
        }
        progress_->fetch_add(1, std::memory_order_relaxed);
    }
}

bool VideoFile::Finish(std::string& error) {
    // The sound as long as the picture: silence under the last pictures, and nothing of what
    // came after the last one (a window's device asks for sound ahead of what is heard).
    const std::uint64_t length = SoundLength(pictures_);
    const std::uint64_t have = SoundFrames();
    soundQueue_.resize(soundQueue_.size() + (length - std::min(length, have)) * 2, 0);
    if (have > length) soundQueue_.resize((length - std::min(length, soundFrames_)) * 2);
    // An encoder takes a shorter frame at the end.
    if (!EncodeSound(length, true, error)) return false;
    if (!Encode(video_, videoStream_, nullptr, error) ||
        !Encode(audio_, audioStream_, nullptr, error)) {
        return false;
    }
    firstLogged.clear();
    int code = av_write_trailer(format_);
    if (code >= 0 && format_->pb->error < 0) code = format_->pb->error;
    if (code < 0) {
        error = Describe("completing the file", code);
        return false;
    }
    code = avio_closep(&format_->pb);
    if (code < 0) {
        error = Describe("closing the file", code);
        return false;
    }
    return true;
}

}  // namespace

void SetVideoStopCheck(bool (*stopRequested)()) {
    stopCheck.store(stopRequested, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------------------------

void VideoPictureMaker::Prepare(int width, int height) {
    width_ = width;
    height_ = height;
    const std::vector<Tap> columns = Taps(kVideoWidth, width);
    rows_ = Taps(kVideoHeight, height);
    // Whole blocks across (mode 13h: 5), as long as a pixel's block fits in a word and the
    // pixels pair up under odd blocks (1600 is even: they do).
    blocks_ = kVideoWidth % width == 0 && kVideoWidth / width <= 8 ? kVideoWidth / width : 0;
    nearest_ = true;
    for (std::size_t x = 0; x < columns.size(); ++x) {
        first_[x] = static_cast<std::uint16_t>(columns[x].first);
        second_[x] = static_cast<std::uint16_t>(columns[x].second);
        weight_[x] = static_cast<std::uint16_t>(columns[x].weight);
        nearest_ = nearest_ && columns[x].weight == 0;
    }
    previous_.assign(static_cast<std::size_t>(width) * height, 0);
    changed_.assign(static_cast<std::size_t>(height), 1);
    drawn_ = false;
}

void VideoPictureMaker::SetColours(const std::array<std::uint8_t, 768>& rgb) {
    rgb_ = rgb;
    coloured_ = true;
    drawn_ = false;
    const auto level = [](double v, long low, long high) {
        return static_cast<std::uint8_t>(std::clamp(std::lround(v), low, high));
    };
    for (std::size_t i = 0; i < 256; ++i) {
        const double r = rgb_[i * 3];
        const double g = rgb_[i * 3 + 1];
        const double b = rgb_[i * 3 + 2];
        const double luma = kRed * r + kGreen * g + kBlue * b;  // 0-255
        y_[i] = level(16 + luma * 219 / 255, 16, 235);
        cb_[i] = level(128 + (b - luma) / (2 * (1 - kBlue)) * 224 / 255, 16, 240);
        cr_[i] = level(128 + (r - luma) / (2 * (1 - kRed)) * 224 / 255, 16, 240);
    }
}

const VideoPictureMaker::Row& VideoPictureMaker::ScaledRow(const IndexedImage& image, int index) {
    Row& row = cache_[static_cast<std::size_t>(index % kRowCache)];
    if (row.index == index) return row;
    const std::uint8_t* in = &image.pixels[static_cast<std::size_t>(index) * width_];
    // A row like the one worked out before it (the blank lines of a text screen, a plain sky)
    // is that one again.
    if (last_ >= 0) {
        const Row& before = cache_[static_cast<std::size_t>(last_ % kRowCache)];
        const std::uint8_t* beforePixels = &image.pixels[static_cast<std::size_t>(last_) * width_];
        if (before.index == last_ && std::memcmp(in, beforePixels, width_) == 0) {
            if (&before != &row) row = before;
            row.index = index;
            last_ = index;
            return row;
        }
    }
    row.index = index;
    last_ = index;
    // The row's colours first, at the image's width; then every output column reads one or two
    // of them (no branch: a weight of 0 blends a pixel with itself).
    for (int x = 0; x < width_; ++x) {
        y0_[x] = y_[in[x]];
        cb0_[x] = cb_[in[x]];
        cr0_[x] = cr_[in[x]];
    }
    if (blocks_ != 0) {
        WholeBlocks(row);
        return row;
    }
    if (nearest_) {
        for (int x = 0; x < kVideoWidth; ++x) row.y[x] = y0_[first_[x]];
        for (int x = 0; x < kVideoWidth / 2; ++x) {
            const int left = first_[2 * x];
            const int right = first_[2 * x + 1];
            row.cb[x] = static_cast<std::uint8_t>((cb0_[left] + cb0_[right] + 1) >> 1);
            row.cr[x] = static_cast<std::uint8_t>((cr0_[left] + cr0_[right] + 1) >> 1);
        }
        return row;
    }
    for (int x = 0; x < kVideoWidth; ++x)
        row.y[x] = Blend(y0_[first_[x]], y0_[second_[x]], weight_[x]);
    for (int x = 0; x < kVideoWidth / 2; ++x) {
        const int l0 = first_[2 * x], l1 = second_[2 * x], lw = weight_[2 * x];
        const int r0 = first_[2 * x + 1], r1 = second_[2 * x + 1], rw = weight_[2 * x + 1];
        row.cb[x] = static_cast<std::uint8_t>(
            (Blend(cb0_[l0], cb0_[l1], lw) + Blend(cb0_[r0], cb0_[r1], rw) + 1) >> 1);
        row.cr[x] = static_cast<std::uint8_t>(
            (Blend(cr0_[l0], cr0_[l1], lw) + Blend(cr0_[r0], cr0_[r1], rw) + 1) >> 1);
    }
    return row;
}

void VideoPictureMaker::WholeBlocks(Row& row) const {
    // Blocks of `blocks_` (at most 8) output columns a pixel, each written as one 8-byte word
    // whose bytes past the block the next one overwrites (the rows have room for the last).
    static_assert(std::endian::native == std::endian::little);
    constexpr std::uint64_t kEach = 0x0101010101010101ULL;
    const int f = blocks_;
    for (int x = 0; x < width_; ++x) {
        const std::uint64_t word = y0_[x] * kEach;
        std::memcpy(row.y + x * f, &word, 8);
    }
    const auto put = [](std::uint8_t* at, std::uint64_t word) { std::memcpy(at, &word, 8); };
    if (f % 2 == 0) {  // a pixel's chroma samples are its own
        for (int x = 0; x < width_; ++x) {
            put(row.cb + x * f / 2, cb0_[x] * kEach);
            put(row.cr + x * f / 2, cr0_[x] * kEach);
        }
        return;
    }
    // Odd blocks: two pixels make `f` chroma samples, the middle one their mean.
    const int half = (f - 1) / 2;
    const std::uint64_t low = (std::uint64_t{1} << (8 * half)) - 1;  // the first pixel's bytes
    const std::uint64_t high = ~((low << 8) | 0xFF);                 // the second's
    const auto pair = [&](const std::array<std::uint8_t, kVideoWidth>& c, int x) {
        const std::uint64_t mean = (c[x] + c[x + 1] + 1U) >> 1;
        return (c[x] * kEach & low) | mean << (8 * half) | (c[x + 1] * kEach & high);
    };
    for (int x = 0; x + 1 < width_; x += 2) {
        put(row.cb + x / 2 * f, pair(cb0_, x));
        put(row.cr + x / 2 * f, pair(cr0_, x));
    }
}

void VideoPictureMaker::Make(const IndexedImage& image, const VideoPlanes& out, bool holdsLast) {
    const bool usable = image.width > 0 && image.height > 0 && image.width <= kVideoWidth &&
                        image.height <= kVideoHeight &&
                        image.pixels.size() >= static_cast<std::size_t>(image.width) * image.height;
    if (!usable) {  // no screen of ours: black
        for (int y = 0; y < kVideoHeight; ++y) {
            std::memset(out.data[0] + static_cast<std::ptrdiff_t>(y) * out.stride[0], 16,
                        kVideoWidth);
        }
        for (int p = 1; p < 3; ++p) {
            for (int y = 0; y < kVideoHeight / 2; ++y) {
                std::memset(out.data[p] + static_cast<std::ptrdiff_t>(y) * out.stride[p], 128,
                            kVideoWidth / 2);
            }
        }
        drawn_ = false;
        return;
    }
    if (image.width != width_ || image.height != height_) Prepare(image.width, image.height);
    if (!coloured_ || image.rgb != rgb_) SetColours(image.rgb);
    // Only the image rows that differ from the last picture are drawn again, when `out` still
    // holds it: most of a scene's rows stay as they were from one frame to the next.
    const bool all = !holdsLast || !drawn_;
    const auto rowBytes = static_cast<std::size_t>(width_);
    for (int y = 0; y < height_; ++y) {
        const std::uint8_t* row = &image.pixels[static_cast<std::size_t>(y) * rowBytes];
        std::uint8_t* last = &previous_[static_cast<std::size_t>(y) * rowBytes];
        const bool differs = std::memcmp(row, last, rowBytes) != 0;
        if (differs) std::memcpy(last, row, rowBytes);
        changed_[static_cast<std::size_t>(y)] = all || differs;
    }
    drawn_ = true;
    for (Row& row : cache_) row.index = -1;
    last_ = -1;

    // Two lines of Y' with the line of chroma between them, each from up to two scaled image rows.
    for (int j = 0; j < kVideoHeight / 2; ++j) {
        const Tap& upper = rows_[static_cast<std::size_t>(2 * j)];
        const Tap& lower = rows_[static_cast<std::size_t>(2 * j + 1)];
        const auto changed = [this](int y) { return changed_[static_cast<std::size_t>(y)] != 0; };
        if (!changed(upper.first) && !changed(upper.second) && !changed(lower.first) &&
            !changed(lower.second)) {
            continue;
        }
        const Row& a = ScaledRow(image, upper.first);
        const Row& b = ScaledRow(image, upper.second);
        const Row& c = ScaledRow(image, lower.first);
        const Row& d = ScaledRow(image, lower.second);
        for (int half = 0; half < 2; ++half) {
            const Tap& tap = half == 0 ? upper : lower;
            const Row& first = half == 0 ? a : c;
            const Row& second = half == 0 ? b : d;
            std::uint8_t* line =
                out.data[0] + static_cast<std::ptrdiff_t>(2 * j + half) * out.stride[0];
            if (tap.weight == 0) {
                std::memcpy(line, first.y, kVideoWidth);
            } else {
                for (int x = 0; x < kVideoWidth; ++x) {
                    line[x] = Blend(first.y[x], second.y[x], tap.weight);
                }
            }
        }
        std::uint8_t* cbLine = out.data[1] + static_cast<std::ptrdiff_t>(j) * out.stride[1];
        std::uint8_t* crLine = out.data[2] + static_cast<std::ptrdiff_t>(j) * out.stride[2];
        if (upper.weight == 0 && lower.weight == 0 && upper.first == lower.first) {
            std::memcpy(cbLine, a.cb, kVideoWidth / 2);
            std::memcpy(crLine, a.cr, kVideoWidth / 2);
            continue;
        }
        for (int x = 0; x < kVideoWidth / 2; ++x) {
            const int cbUpper = Blend(a.cb[x], b.cb[x], upper.weight);
            const int cbLower = Blend(c.cb[x], d.cb[x], lower.weight);
            const int crUpper = Blend(a.cr[x], b.cr[x], upper.weight);
            const int crLower = Blend(c.cr[x], d.cr[x], lower.weight);
            cbLine[x] = static_cast<std::uint8_t>((cbUpper + cbLower + 1) >> 1);
            crLine[x] = static_cast<std::uint8_t>((crUpper + crLower + 1) >> 1);
        }
    }
}

// ---------------------------------------------------------------------------------------------

VideoFormat VideoFormatFor(const std::string& path) {
    const bool webm = path.size() >= 5 && path.compare(path.size() - 5, 5, ".webm") == 0;
    VideoFormat format;
    if (webm) {
        format.muxer = "webm";
        format.videoEncoder = "libvpx-vp9";
        format.videoSettings = {{"deadline", "realtime"},
                                {"cpu-used", "8"},
                                {"row-mt", "1"},
                                {"crf", "30"},
                                {"b", "0"}};
        format.audioEncoder = "libopus";
        format.audioBitRate = 128'000;
    } else {
        format.muxer = "mp4";
        format.videoEncoder = "libx264";
        format.videoSettings = {{"preset", "veryfast"}, {"crf", "18"}};
        format.audioEncoder = "aac";
        format.audioBitRate = 192'000;
        format.muxerSettings = {{"movflags", "+faststart"}};
    }
    return format;
}

// ---------------------------------------------------------------------------------------------

// A frame for the writer, with the sound that came before it: a frame dropped after a SIGTERM
// takes its sound along, and the file's sound stays with its picture.
struct QueuedFrame {
    IndexedImage image;
    std::vector<std::int16_t> sound;
};

struct VideoRecorder::Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::unique_ptr<QueuedFrame>> queue;  // in order
    std::vector<std::unique_ptr<QueuedFrame>> spare;
    bool finishing = false;  // no more frames come
    bool hurry = false;      // SIGTERM: drop what is queued, complete the file with what is not
    bool done = false;       // the writer has ended, the file closed
    std::string failure;
    bool failureTaken = false;
    std::atomic<bool> open{false};  // frames and sound are taken
    std::atomic<bool> failed{false};
    std::atomic<std::uint64_t> progress{0};  // pictures encoded and packets written

    std::mutex soundMutex;            // held only to append or to take what has come
    std::vector<std::int16_t> sound;  // since the last frame
    std::uint64_t soundFrames = 0;

    // The first failure ends the recording (mutex held).
    void Fail(const std::string& why) {
        if (failure.empty()) failure = why;
        failed = true;
        open = false;
        changed.notify_all();
    }
};

namespace {

void TakeSound(VideoRecorder::Shared& shared, std::vector<std::int16_t>& into) {
    into.clear();
    std::lock_guard lock(shared.soundMutex);
    shared.sound.swap(into);
}

// The writer thread: encodes the frames in order, each after the sound that came before it.
void Write(const std::shared_ptr<VideoRecorder::Shared>& shared, std::unique_ptr<VideoFile> file,
           const std::string& path) {
    VideoRecorder::Shared& s = *shared;
    std::string error;
    bool ok = true;
    std::unique_lock lock(s.mutex);
    for (;;) {
        s.changed.wait(lock, [&s] { return !s.queue.empty() || s.finishing || s.failed; });
        if (s.failed) break;  // given up on from outside (stalled)
        if (s.hurry) {
            while (!s.queue.empty()) {
                s.spare.push_back(std::move(s.queue.front()));
                s.queue.pop_front();
            }
        }
        if (s.queue.empty()) break;  // finishing, and everything is encoded
        std::unique_ptr<QueuedFrame> frame = std::move(s.queue.front());
        s.queue.pop_front();
        lock.unlock();
        file->AddSound(frame->sound.data(), frame->sound.size() / 2);
        ok = file->AddPicture(frame->image, error);
        lock.lock();
        s.spare.push_back(std::move(frame));
        s.changed.notify_all();
        if (!ok) {
            s.Fail("recording " + path + " failed: " + error);
            break;
        }
    }
    const bool complete = ok && !s.failed;
    lock.unlock();
    if (complete) {
        std::vector<std::int16_t> sound;
        TakeSound(s, sound);
        file->AddSound(sound.data(), sound.size() / 2);
        // A file holds no empty stream: without a picture, black for as long as the sound.
        if (file->Pictures() == 0) {
            std::uint64_t pictures = 1;
            while (SoundLength(pictures) < file->SoundFrames()) ++pictures;
            for (std::uint64_t i = 0; ok && i < pictures; ++i) {
                ok = file->AddPicture(IndexedImage{}, error);
            }
        }
        ok = ok && file->Finish(error);
    }
    file.reset();  // closes the file whatever happened
    lock.lock();
    if (complete && !ok) s.Fail("recording " + path + " failed: " + error);
    s.done = true;
    s.changed.notify_all();
}

}  // namespace

VideoRecorder::VideoRecorder() : shared_(std::make_shared<Shared>()) {}

VideoRecorder::~VideoRecorder() {
    std::string ignored;
    Finish(ignored);
}

bool VideoRecorder::Start(const std::string& path, std::string& error) {
    return Start(path, VideoFormatFor(path), error);
}

bool VideoRecorder::Start(const std::string& path, const VideoFormat& format, std::string& error) {
    if (writer_.joinable()) {
        error = "cannot record " + path + ": a recording is running";
        return false;
    }
    shared_ = std::make_shared<Shared>();  // a writer given up on keeps the one it had
    auto file = std::make_unique<VideoFile>(&shared_->progress);
    std::string why;
    if (!file->Open(path, format, why)) {
        error = "cannot record " + path + ": " + why;
        return false;
    }
    path_ = path;
    frames_ = 0;
    shared_->open = true;
    try {
        writer_ = std::thread(Write, shared_, std::move(file), path);
    } catch (const std::system_error& e) {
        shared_->open = false;
        error = "cannot record " + path + ": no thread for the writer (" + e.what() + ")";
        return false;
    }
    return true;
}

bool VideoRecorder::Recording() const {
    return shared_->open.load(std::memory_order_relaxed);
}

void VideoRecorder::AddFrame(const IndexedImage& image) {
    if (!Recording()) return;
    Shared& s = *shared_;
    std::unique_lock lock(s.mutex);
    std::uint64_t seen = s.progress.load(std::memory_order_relaxed);
    Clock::time_point since = Clock::now();
    while (s.queue.size() >= kQueueFrames) {
        if (s.failed || StopRequested()) return;  // the run is ending; this frame is not wanted
        s.changed.wait_for(lock, kPoll);
        const std::uint64_t now = s.progress.load(std::memory_order_relaxed);
        if (now != seen) {
            seen = now;
            since = Clock::now();
        } else if (Clock::now() - since > kStallLimit) {
            s.Fail("recording " + path_ + " failed: the encoder wrote nothing for " +
                   std::to_string(kStallLimit.count()) + " s");
            return;
        }
    }
    if (s.failed) return;
    std::unique_ptr<QueuedFrame> frame;
    if (!s.spare.empty()) {
        frame = std::move(s.spare.back());
        s.spare.pop_back();
    } else {
        frame = std::make_unique<QueuedFrame>();
    }
    lock.unlock();
    frame->image.width = image.width;
    frame->image.height = image.height;
    frame->image.pixels.assign(image.pixels.begin(), image.pixels.end());
    frame->image.rgb = image.rgb;
    TakeSound(s, frame->sound);
    lock.lock();
    s.queue.push_back(std::move(frame));
    s.changed.notify_all();
    ++frames_;
}

void VideoRecorder::AddAudio(const std::int16_t* stereo, std::size_t frames) {
    if (!Recording()) return;
    std::lock_guard lock(shared_->soundMutex);
    shared_->sound.insert(shared_->sound.end(), stereo, stereo + frames * 2);
    shared_->soundFrames += frames;
}

void VideoRecorder::AddSilence(std::size_t frames) {
    if (!Recording()) return;
    std::lock_guard lock(shared_->soundMutex);
    shared_->sound.resize(shared_->sound.size() + frames * 2, 0);
    shared_->soundFrames += frames;
}

std::uint64_t VideoRecorder::AudioFrames() const {
    std::lock_guard lock(shared_->soundMutex);
    return shared_->soundFrames;
}

bool VideoRecorder::Failed() const {
    return shared_->failed.load(std::memory_order_relaxed);
}

std::optional<std::string> VideoRecorder::TakeFailure() {
    if (!Failed()) return std::nullopt;
    std::lock_guard lock(shared_->mutex);
    if (shared_->failureTaken) return std::nullopt;
    shared_->failureTaken = true;
    return shared_->failure;
}

bool VideoRecorder::Finish(std::string& error) {
    if (!writer_.joinable()) {
        // Never started, or finished before.
        return !Failed();
    }
    Shared& s = *shared_;
    std::unique_lock lock(s.mutex);
    s.open = false;
    s.finishing = true;
    s.changed.notify_all();
    std::uint64_t seen = s.progress.load(std::memory_order_relaxed);
    Clock::time_point since = Clock::now();
    std::optional<Clock::time_point> hurryEnd;
    while (!s.done) {
        if (!s.hurry && StopRequested()) {
            s.hurry = true;
            s.changed.notify_all();
        }
        if (s.hurry && !hurryEnd) hurryEnd = Clock::now() + kHurryLimit;
        if (hurryEnd && Clock::now() > *hurryEnd) {
            s.Fail("recording " + path_ + " failed: stopped before the file was complete");
            break;
        }
        s.changed.wait_for(lock, kPoll);
        const std::uint64_t now = s.progress.load(std::memory_order_relaxed);
        if (now != seen) {
            seen = now;
            since = Clock::now();
        } else if (!s.done && Clock::now() - since > kStallLimit) {
            s.Fail("recording " + path_ + " failed: the encoder wrote nothing for " +
                   std::to_string(kStallLimit.count()) + " s");
            break;
        }
    }
    const bool done = s.done;
    const bool ok = !s.failed;
    if (!ok && !s.failureTaken) {
        s.failureTaken = true;
        error = s.failure;
    }
    lock.unlock();
    if (done) {
        writer_.join();
    } else {
        // Stuck in a call that does not return: it keeps what it uses, and the process need not
        // wait for it.
        writer_.detach();
    }
    return ok;
}

}  // namespace hosts
