// Video recording through an ffmpeg found on PATH: RGB frames and the sound through two pipes.
#include "hosts/video.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>

#include "platform/clock.h"
#include "platform/host.h"

extern char** environ;

namespace hosts {

namespace {

// ffmpeg reads the frames and the sound from these descriptors (pipe:3, pipe:4).
constexpr int kVideoDescriptor = 3;
constexpr int kAudioDescriptor = 4;
constexpr std::size_t kFrameBytes = std::size_t{kVideoFrameWidth} * kVideoFrameHeight * 3;
// How far the frames may run ahead of ffmpeg before a frame waits: about a second.
constexpr std::size_t kVideoQueueLimit = 72 * kFrameBytes;
// Sound goes to ffmpeg in pieces of about 40 ms, and always before the frame that follows it.
constexpr std::size_t kAudioChunkBytes = 2048 * 4;

bool EndsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

void CloseQuietly(int fd) {
    if (fd >= 0) ::close(fd);
}

// A pipe whose read end lies above the descriptors it will become in ffmpeg, so that the child's
// dup2 is a real copy (one that drops close-on-exec); both ends close on exec.
bool MakePipe(int& readEnd, int& writeEnd) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return false;
    readEnd = ::fcntl(ends[0], F_DUPFD_CLOEXEC, 10);
    ::close(ends[0]);
    writeEnd = ends[1];
    if (readEnd < 0) {
        ::close(writeEnd);
        return false;
    }
#ifdef F_SETPIPE_SZ
    // Fewer, larger hand-overs; the pipe keeps its default size where this is not allowed.
    ::fcntl(writeEnd, F_SETPIPE_SZ, 1 << 20);
#endif
    return true;
}

}  // namespace

std::string FindOnPath(std::string_view program, const char* pathVariable) {
    const std::string_view path = pathVariable != nullptr ? pathVariable : "/bin:/usr/bin";
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t colon = std::min(path.find(':', start), path.size());
        std::string folder(path.substr(start, colon - start));
        start = colon + 1;
        if (folder.empty()) folder = ".";  // an empty entry is the current folder
        const std::string candidate = folder + "/" + std::string(program);
        struct stat info {};
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

void MakeVideoFrame(const IndexedImage& image, std::vector<std::uint8_t>& rgb) {
    rgb.resize(kFrameBytes);
    std::uint8_t* out = rgb.data();
    if (image.width * 2 == kVideoFrameWidth && image.height * 2 == kVideoFrameHeight) {
        for (int y = 0; y < image.height; ++y) {
            const std::uint8_t* in = &image.pixels[static_cast<std::size_t>(y * image.width)];
            std::uint8_t* row = out + static_cast<std::size_t>(2 * y) * kVideoFrameWidth * 3;
            for (int x = 0; x < image.width; ++x) {
                const std::uint8_t* colour = &image.rgb[in[x] * 3U];
                std::memcpy(row + x * 6, colour, 3);
                std::memcpy(row + x * 6 + 3, colour, 3);
            }
            std::memcpy(row + kVideoFrameWidth * 3, row, kVideoFrameWidth * 3);
        }
        return;
    }
    if (image.width == kVideoFrameWidth / 8 * 9 && image.height == kVideoFrameHeight) {
        for (int y = 0; y < image.height; ++y) {
            const std::uint8_t* in = &image.pixels[static_cast<std::size_t>(y * image.width)];
            std::uint8_t* row = out + static_cast<std::size_t>(y) * kVideoFrameWidth * 3;
            for (int x = 0; x < kVideoFrameWidth; ++x) {
                std::memcpy(row + x * 3, &image.rgb[in[x / 8 * 9 + x % 8] * 3U], 3);
            }
        }
        return;
    }
    std::memset(out, 0, kFrameBytes);  // no screen of ours has another size
}

std::vector<std::string> FfmpegArguments(const std::string& ffmpeg, const std::string& path) {
    const std::string frameSize =
        std::to_string(kVideoFrameWidth) + "x" + std::to_string(kVideoFrameHeight);
    const std::string frameRate = std::to_string(platform::kRetraceRateMilliHz) + "/1000";
    const std::string scale = "scale=" + std::to_string(kVideoFrameWidth * 2) + ":" +
                              std::to_string(kVideoFrameHeight * 2) +
                              ":flags=neighbor,scale=" + std::to_string(kVideoWidth) + ":" +
                              std::to_string(kVideoHeight) +
                              ":flags=bilinear,setsar=1,format=yuv420p";
    std::vector<std::string> args = {
        ffmpeg, "-hide_banner", "-loglevel", "error", "-nostats", "-nostdin", "-y",
        // The frames, then the sound; each input is read by its own thread inside ffmpeg.
        "-f", "rawvideo", "-pixel_format", "rgb24", "-video_size", frameSize, "-framerate",
        frameRate, "-thread_queue_size", "512", "-i", "pipe:" + std::to_string(kVideoDescriptor),
        "-f", "s16le", "-ar", std::to_string(platform::kAudioRateHz), "-ac", "2",
        "-thread_queue_size", "4096", "-i", "pipe:" + std::to_string(kAudioDescriptor), "-map",
        "0:v:0", "-map", "1:a:0", "-vf", scale};
    if (EndsWith(path, ".webm")) {
        args.insert(args.end(), {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8",
                                 "-row-mt", "1", "-crf", "30", "-b:v", "0", "-c:a", "libopus",
                                 "-b:a", "128k", "-f", "webm"});
    } else {
        args.insert(args.end(), {"-c:v", "libx264", "-preset", "veryfast", "-crf", "18", "-c:a",
                                 "aac", "-b:a", "192k", "-movflags", "+faststart", "-f", "mp4"});
    }
    // "file:" keeps ffmpeg from taking a name that starts with '-' for an option, or one with a
    // colon for a protocol.
    args.push_back("file:" + path);
    return args;
}

PipeWriter::PipeWriter(int fd) : fd_(fd), thread_([this] { Run(); }) {}

PipeWriter::~PipeWriter() {
    Close();
}

void PipeWriter::Push(std::vector<std::uint8_t> bytes, std::size_t limitBytes) {
    std::unique_lock lock(mutex_);
    if (limitBytes != 0) {
        changed_.wait(lock, [&] { return failed_ || closing_ || queuedBytes_ <= limitBytes; });
    }
    if (failed_ || closing_ || bytes.empty()) return;
    queuedBytes_ += bytes.size();
    queue_.push_back(std::move(bytes));
    changed_.notify_all();
}

std::vector<std::uint8_t> PipeWriter::Spare() {
    std::lock_guard lock(mutex_);
    if (spare_.empty()) return {};
    std::vector<std::uint8_t> buffer = std::move(spare_.back());
    spare_.pop_back();
    return buffer;
}

void PipeWriter::Close() {
    {
        std::lock_guard lock(mutex_);
        if (closing_ && !thread_.joinable()) return;
        closing_ = true;
        changed_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
    CloseQuietly(fd_);
    fd_ = -1;
}

bool PipeWriter::Failed() const {
    std::lock_guard lock(mutex_);
    return failed_;
}

void PipeWriter::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return closing_ || !queue_.empty(); });
        if (queue_.empty()) return;  // closing, and everything is written
        std::vector<std::uint8_t> bytes = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        std::size_t done = 0;
        bool ok = true;
        while (ok && done < bytes.size()) {
            const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
            } else if (n < 0 && errno != EINTR) {
                ok = false;  // EPIPE: ffmpeg is gone
            }
        }
        lock.lock();
        queuedBytes_ -= bytes.size();
        if (spare_.size() < 4) spare_.push_back(std::move(bytes));
        if (!ok) {
            failed_ = true;
            queue_.clear();
            queuedBytes_ = 0;
        }
        changed_.notify_all();
        if (failed_) {
            // Nothing more is written; wait to be closed so the producers see the failure.
            changed_.wait(lock, [&] { return closing_; });
            return;
        }
    }
}

VideoRecorder::~VideoRecorder() {
    std::string ignored;
    Finish(ignored);
}

bool VideoRecorder::Start(const std::string& path, std::string& error) {
    const std::string ffmpeg = FindOnPath("ffmpeg", std::getenv("PATH"));
    if (ffmpeg.empty()) {
        error =
            "cannot record " + path +
            ": ffmpeg was not found on PATH (install ffmpeg, or record a folder: --record DIR/)";
        return false;
    }
    std::error_code code;
    const std::filesystem::path folder =
        std::filesystem::absolute(std::filesystem::path(path), code).parent_path();
    if (code || !std::filesystem::is_directory(folder, code) ||
        ::access(folder.c_str(), W_OK) != 0) {
        error = "cannot record " + path + ": its folder " + folder.string() +
                " does not exist or cannot be written";
        return false;
    }
    int videoRead = -1, videoWrite = -1, audioRead = -1, audioWrite = -1;
    if (!MakePipe(videoRead, videoWrite) || !MakePipe(audioRead, audioWrite)) {
        CloseQuietly(videoRead);
        CloseQuietly(videoWrite);
        error = std::string("cannot make a pipe to ffmpeg: ") + std::strerror(errno);
        return false;
    }
    const std::vector<std::string> args = FfmpegArguments(ffmpeg, path);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Our standard output carries the intro's console text; anything ffmpeg prints goes to
    // standard error.
    posix_spawn_file_actions_adddup2(&actions, 2, 1);
    posix_spawn_file_actions_adddup2(&actions, videoRead, kVideoDescriptor);
    posix_spawn_file_actions_adddup2(&actions, audioRead, kAudioDescriptor);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own process group: Ctrl-C in the terminal is Ctrl-Break for the intro and must not stop
    // the recording. Signals we catch or ignore are plain again in ffmpeg.
    sigset_t defaults, empty;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGPIPE);
    sigemptyset(&empty);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &empty);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    const int spawned =
        posix_spawn(&pid, ffmpeg.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(videoRead);
    ::close(audioRead);
    if (spawned != 0) {
        ::close(videoWrite);
        ::close(audioWrite);
        error = "cannot start " + ffmpeg + ": " + std::strerror(spawned);
        return false;
    }
    path_ = path;
    pid_ = pid;
    frames_ = 0;
    audioFrames_ = 0;
    video_ = std::make_unique<PipeWriter>(videoWrite);
    audio_ = std::make_unique<PipeWriter>(audioWrite);
    return true;
}

void VideoRecorder::AddFrame(const IndexedImage& image) {
    if (!Started()) return;
    {
        std::lock_guard lock(audioMutex_);
        FlushAudio();
    }
    std::vector<std::uint8_t> rgb = video_->Spare();
    MakeVideoFrame(image, rgb);
    video_->Push(std::move(rgb), kVideoQueueLimit);
    ++frames_;
}

void VideoRecorder::AddAudio(const std::int16_t* stereo, std::size_t frames) {
    std::lock_guard lock(audioMutex_);
    if (!Started()) return;
    // s16le: the samples' own bytes on a little-endian host.
    static_assert(std::endian::native == std::endian::little);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(stereo);
    audioPending_.insert(audioPending_.end(), bytes, bytes + frames * 4);
    audioFrames_ += frames;
    if (audioPending_.size() >= kAudioChunkBytes) FlushAudio();
}

void VideoRecorder::AddSilence(std::size_t frames) {
    std::lock_guard lock(audioMutex_);
    if (!Started()) return;
    audioPending_.resize(audioPending_.size() + frames * 4, 0);
    audioFrames_ += frames;
    if (audioPending_.size() >= kAudioChunkBytes) FlushAudio();
}

void VideoRecorder::FlushAudio() {
    if (audioPending_.empty()) return;
    audio_->Push(std::move(audioPending_));
    audioPending_ = std::vector<std::uint8_t>();
}

std::uint64_t VideoRecorder::AudioFrames() const {
    std::lock_guard lock(audioMutex_);
    return audioFrames_;
}

bool VideoRecorder::Failed() const {
    return Started() && (video_->Failed() || audio_->Failed());
}

bool VideoRecorder::Finish(std::string& error) {
    if (!Started()) return true;
    // The sound as long as the picture: the last frames (the closing screen) are silent.
    const std::uint64_t soundFrames =
        platform::RetraceTimeUs(frames_) * platform::kAudioRateHz / 1'000'000ULL;
    if (AudioFrames() < soundFrames) AddSilence(soundFrames - AudioFrames());
    {
        std::lock_guard lock(audioMutex_);
        FlushAudio();
    }
    const bool lost = Failed();
    video_->Close();
    audio_->Close();
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    video_.reset();
    audio_.reset();
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && !lost) return true;
    error = "ffmpeg could not make " + path_;
    if (WIFEXITED(status)) {
        error += " (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
    } else if (WIFSIGNALED(status)) {
        error += " (killed by signal " + std::to_string(WTERMSIG(status)) + ")";
    }
    return false;
}

}  // namespace hosts
