// One video file made through libavformat and libavcodec: the muxer, both encoders, and what they
// are given.
#include "capture/private/video_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "capture/private/target.h"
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

// Threads for the picture's encoder (see OpenVideo).
constexpr int kEncoderThreads = 4;

// libav* say more about a failure in their log than in its code ("width not divisible by 2"
// beside "Invalid argument"): the first error a thread logged since it last listened, to go with
// it. Nothing of their log is printed.
//
// Kept in a table by thread rather than in a thread_local: in a module loaded with dlopen, a
// thread_local is dynamic TLS, a block glibc mallocs for each thread that touches it, and the leak
// checker of clang 14's AddressSanitizer takes such a block that starts 16 bytes into a page for
// an older glibc's, reads the allocator's header before it as the block's bounds and crashes on
// them at exit (LeakSanitizer's "Tracer caught signal 11", status 134 instead of the run's).
class FirstLogged {
  public:
    // From now on, the first error this thread logs is kept (what was kept is forgotten).
    void Listen() {
        const std::lock_guard lock(mutex_);
        const auto entry = Find();
        if (entry != kept_.end()) {
            entry->second.clear();
        } else {
            kept_.emplace_back(std::this_thread::get_id(), std::string());
        }
    }
    // This thread no longer listens.
    void Stop() {
        const std::lock_guard lock(mutex_);
        const auto entry = Find();
        if (entry != kept_.end()) kept_.erase(entry);
    }
    // What this thread logged since it listened; empty when nothing.
    std::string Text() {
        const std::lock_guard lock(mutex_);
        const auto entry = Find();
        return entry != kept_.end() ? entry->second : std::string();
    }
    void Offer(void* object, const char* format, va_list arguments) {
        const std::lock_guard lock(mutex_);
        const auto entry = Find();
        if (entry == kept_.end() || !entry->second.empty()) return;
        char text[512];
        std::vsnprintf(text, sizeof text, format, arguments);
        std::string line(text);
        while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
        const AVClass* kind =
            object != nullptr ? *static_cast<const AVClass* const*>(object) : nullptr;
        if (kind != nullptr && kind->item_name != nullptr) {
            line = std::string(kind->item_name(object)) + ": " + line;
        }
        entry->second = line;
    }

  private:
    using Kept = std::vector<std::pair<std::thread::id, std::string>>;
    Kept::iterator Find() {
        return std::find_if(kept_.begin(), kept_.end(), [](const auto& entry) {
            return entry.first == std::this_thread::get_id();
        });
    }

    std::mutex mutex_;
    Kept kept_;  // the threads that listen (a file's, a few)
};

FirstLogged firstLogged;

extern "C" void OnLibavLog(void* object, int level, const char* format, va_list arguments) {
    if (level > AV_LOG_ERROR) return;
    firstLogged.Offer(object, format, arguments);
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
    if (const std::string logged = firstLogged.Text(); !logged.empty()) {
        message += " (" + logged + ")";
    }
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

// The muxer's output, on a descriptor of ours.
constexpr int kOutputBuffer = 64 * 1024;

extern "C" int WriteOutput(void* opaque, std::uint8_t* bytes, int size) {
    const int fd = *static_cast<int*>(opaque);
    for (int at = 0; at < size;) {
        const ssize_t written = ::write(fd, bytes + at, static_cast<std::size_t>(size - at));
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return AVERROR(errno);
        if (written == 0) return AVERROR(ENOSPC);
        at += static_cast<int>(written);
    }
    return size;
}

extern "C" std::int64_t SeekOutput(void* opaque, std::int64_t offset, int whence) {
    const int fd = *static_cast<int*>(opaque);
    if (whence == AVSEEK_SIZE) {
        struct stat info {};
        return ::fstat(fd, &info) == 0 ? static_cast<std::int64_t>(info.st_size) : AVERROR(errno);
    }
    const off_t at = ::lseek(fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : static_cast<std::int64_t>(at);
}

}  // namespace

bool VideoFile::OpenOutput(const std::string& path, std::string& error) {
    std::string why;
    fd_ = OpenTarget(path, why, {.seeks = true});
    if (fd_ < 0) {
        error = why;
        return false;
    }
    auto* buffer = static_cast<unsigned char*>(av_malloc(kOutputBuffer));
    format_->pb = buffer != nullptr ? avio_alloc_context(buffer, kOutputBuffer, 1, &fd_, nullptr,
                                                         WriteOutput, SeekOutput)
                                    : nullptr;
    if (format_->pb == nullptr) {
        av_free(buffer);
        error = Describe("no memory", AVERROR(ENOMEM));
        return false;
    }
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    return true;
}

bool VideoFile::CloseOutput(std::string& error) {
    int code = 0;
    if (format_ != nullptr && format_->pb != nullptr) {
        avio_flush(format_->pb);
        code = format_->pb->error;
        av_freep(&format_->pb->buffer);
        avio_context_free(&format_->pb);
    }
    if (fd_ >= 0) {
        if (::close(fd_) != 0 && code == 0) code = AVERROR(errno);
        fd_ = -1;
    }
    if (code < 0) {
        error = Describe("closing the file", code);
        return false;
    }
    return true;
}

VideoFile::~VideoFile() {
    firstLogged.Stop();
    std::string ignored;
    CloseOutput(ignored);
    avformat_free_context(format_);
    avcodec_free_context(&video_);
    avcodec_free_context(&audio_);
    av_frame_free(&picture_);
    av_frame_free(&sound_);
    av_packet_free(&packet_);
}

bool VideoFile::Open(const std::string& path, const VideoFormat& format, std::string& error) {
    ListenToLibav();
    firstLogged.Listen();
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
    if (!OpenVideo(format, error) || !OpenAudio(format, error) || !OpenOutput(path, error)) {
        return false;
    }
    Dictionary settings(format.muxerSettings);
    firstLogged.Listen();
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
    archive_ = format.picture == VideoFormat::Picture::Archive;
    video_->time_base = AVRational{1000, rate};
    video_->framerate = AVRational{rate, 1000};
    if (archive_) {
        // The screen's own 8-bit colours, sRGB as a VGA monitor's; pixels 5/27 as wide as high,
        // so that 2880x400 is shown at 4:3.
        video_->width = kArchiveWidth;
        video_->height = kArchiveHeight;
        video_->pix_fmt = AV_PIX_FMT_BGR0;
        video_->sample_aspect_ratio = AVRational{5, 27};
        video_->color_range = AVCOL_RANGE_JPEG;
        video_->color_primaries = AVCOL_PRI_BT709;
        video_->color_trc = AVCOL_TRC_IEC61966_2_1;
        video_->colorspace = AVCOL_SPC_RGB;
    } else {
        video_->width = kVideoWidth;
        video_->height = kVideoHeight;
        video_->pix_fmt = AV_PIX_FMT_YUV420P;
        video_->sample_aspect_ratio = AVRational{1, 1};
        video_->color_range = AVCOL_RANGE_MPEG;
        video_->color_primaries = AVCOL_PRI_BT709;
        video_->color_trc = AVCOL_TRC_BT709;
        video_->colorspace = AVCOL_SPC_BT709;
    }
    // The default is one. x264's own choice (1.5 a core) makes a whole recording slower here
    // than four (more frames in flight, each of them worse predicted) and takes twice the memory.
    video_->thread_count = kEncoderThreads;
    if ((format_->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
        video_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    Dictionary settings(format.videoSettings);
    firstLogged.Listen();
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
    // The muxer takes the shape it shows from the stream (the 4:3 picture's pixels are square,
    // and its files say nothing of them).
    if (archive_) videoStream_->sample_aspect_ratio = video_->sample_aspect_ratio;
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
    firstLogged.Listen();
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
    firstLogged.Listen();
    const int code = av_frame_make_writable(picture_);  // the encoder may still hold the last one
    if (code < 0) {
        error = Describe("setting up the picture", code);
        return false;
    }
    if (archive_) {
        MakeArchivePicture(image, picture_->data[0], picture_->linesize[0]);
    } else {
        VideoPlanes planes;
        for (int i = 0; i < 3; ++i) {
            planes.data[i] = picture_->data[i];
            planes.stride[i] = picture_->linesize[i];
        }
        // The frame still holds the last picture: av_frame_make_writable copies it when the
        // encoder kept a reference.
        maker_.Make(image, planes, pictures_ > 0);
    }
    picture_->pts = static_cast<std::int64_t>(pictures_++);
    if (!Encode(video_, videoStream_, picture_, error)) return false;
    progress_->fetch_add(1, std::memory_order_relaxed);
    return EncodeSound(VideoSoundLength(pictures_), false, error);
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
    firstLogged.Listen();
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
                       std::string& error, const std::function<bool()>& late) {
    firstLogged.Listen();
    int code = avcodec_send_frame(codec, frame);
    if (code < 0) {
        error = Describe(std::string("the ") + codec->codec->name + " encoder failed", code);
        return false;
    }
    for (;;) {
        if (frame == nullptr && late && late()) {
            // What the encoder holds is dropped. The sound encoded for those pictures waits in
            // the muxer's interleaving queue, later than the last picture written: the muxer
            // drops it too, and the sound ends with the picture.
            format_->flags |= AVFMT_FLAG_SHORTEST;
            return true;
        }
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

bool VideoFile::Finish(std::string& error, const std::function<bool()>& late) {
    // The sound as long as the picture: silence under the last pictures, and nothing of what
    // came after the last one (a window's device asks for sound ahead of what is heard).
    const std::uint64_t length = VideoSoundLength(pictures_);
    const std::uint64_t have = SoundFrames();
    soundQueue_.resize(soundQueue_.size() + (length - std::min(length, have)) * 2, 0);
    if (have > length) soundQueue_.resize((length - std::min(length, soundFrames_)) * 2);
    // An encoder takes a shorter frame at the end.
    if (!EncodeSound(length, true, error)) return false;
    if (!Encode(video_, videoStream_, nullptr, error, late) ||
        !Encode(audio_, audioStream_, nullptr, error)) {
        return false;
    }
    firstLogged.Listen();
    int code = av_write_trailer(format_);
    if (code >= 0 && format_->pb->error < 0) code = format_->pb->error;
    if (code < 0) {
        error = Describe("completing the file", code);
        return false;
    }
    return CloseOutput(error);
}

VideoFormat VideoFormatFor(RecordKind kind) {
    VideoFormat format;
    if (kind == RecordKind::Webm) {
        format.muxer = "webm";
        format.videoEncoder = "libvpx-vp9";
        format.videoSettings = {{"deadline", "realtime"},
                                {"cpu-used", "8"},
                                {"row-mt", "1"},
                                {"crf", "30"},
                                {"b", "0"}};
        format.audioEncoder = "libopus";
        format.audioBitRate = 128'000;
        // A cluster a second, each written out whole as it closes: a recording cut off (SIGKILL,
        // a power loss) plays up to its last second. Bit-exact: no random segment id and nothing
        // of the library's version, so that the same run makes the same file, byte for byte.
        format.muxerSettings = {
            {"cluster_time_limit", "1000"}, {"flush_packets", "1"}, {"fflags", "+bitexact"}};
    } else if (kind == RecordKind::Mkv) {
        // The archival master: every pixel and every sample as the run made them. FFV1 version 3
        // with the range coder, each picture a key frame in four slices with their own CRCs (a
        // damaged or cut-off file loses only the pictures it hits, and says which); FLAC.
        format.picture = VideoFormat::Picture::Archive;
        format.muxer = "matroska";
        format.videoEncoder = "ffv1";
        format.videoSettings = {{"level", "3"}, {"coder", "range_tab"}, {"context", "0"},
                                {"g", "1"},     {"slices", "4"},        {"slicecrc", "1"}};
        format.audioEncoder = "flac";
        // A cluster a second, written out as it closes (as WebM's); nothing of the moment or of
        // the library's version, so that the same run makes the same file, byte for byte.
        format.muxerSettings = {
            {"cluster_time_limit", "1000"}, {"flush_packets", "1"}, {"fflags", "+bitexact"}};
    } else {
        format.muxer = "mp4";
        format.videoEncoder = "libx264";
        format.videoSettings = {{"preset", "veryfast"}, {"crf", "18"}};
        format.audioEncoder = "aac";
        format.audioBitRate = 192'000;
        // Fragmented: the index at the front says what the file holds, then a fragment a second
        // (or at each key frame), each with its own index and written out as it closes, so that a
        // recording cut off plays up to its last second; a fragmented file plays in browsers
        // (as Media Source Extensions want it). The index waits for the first fragment
        // (delay_moov) so that the edit lists can start the picture at 0 and cut the AAC
        // encoder's priming, as an unfragmented file's do.
        format.muxerSettings = {{"movflags", "+frag_keyframe+delay_moov+default_base_moof"},
                                {"frag_duration", "1000000"},
                                {"use_editlist", "1"},
                                {"flush_packets", "1"}};
    }
    return format;
}

}  // namespace hosts
