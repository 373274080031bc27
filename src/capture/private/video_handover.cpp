// A video whose encoders and file are the host's own: the recorder's pictures made as a file's
// are and handed over one by one, with the sound under each.
#include "capture/private/video_handover.h"

#include <algorithm>

#include "platform/clock.h"

namespace hosts {

namespace {

constexpr std::size_t kLumaBytes = std::size_t{kVideoWidth} * kVideoHeight;
constexpr std::size_t kChromaBytes = kLumaBytes / 4;

}  // namespace

VideoHandover::VideoHandover(std::unique_ptr<VideoEncoders> encoders)
    : encoders_(std::move(encoders)) {}

bool VideoHandover::Start(const std::string& path, RecordKind kind, std::string& error) {
    std::string why;
    if (encoders_ == nullptr || !encoders_->Open(path, kind, why)) {
        error = "cannot record " + path + ": " + (why.empty() ? "no encoders" : why);
        return false;
    }
    path_ = path;
    open_ = true;
    planes_.assign(kLumaBytes + 2 * kChromaBytes, 0);
    return true;
}

void VideoHandover::Fail(const std::string& why) {
    if (failure_.empty()) failure_ = "recording " + path_ + " failed: " + why;
    open_ = false;
}

bool VideoHandover::HandPicture(const IndexedImage& image, std::string& error) {
    std::uint8_t* y = planes_.data();
    const VideoPlanes planes{{y, y + kLumaBytes, y + kLumaBytes + kChromaBytes},
                             {kVideoWidth, kVideoWidth / 2, kVideoWidth / 2}};
    // The buffer still holds the last picture: only what changed is drawn.
    maker_.Make(image, planes, pictures_ > 0);
    const std::uint64_t at = platform::RetraceTimeUs(pictures_);
    const std::uint64_t next = platform::RetraceTimeUs(pictures_ + 1);
    if (!encoders_->Picture(planes_, pictures_, at, next - at, error)) return false;
    ++pictures_;
    return HandSound(VideoSoundLength(pictures_), error);
}

bool VideoHandover::HandSound(std::uint64_t until, std::string& error) {
    const std::uint64_t waiting = sound_.size() / 2;
    const std::uint64_t end = std::min(until, soundHanded_ + waiting);
    if (end <= soundHanded_) return true;
    const std::size_t frames = static_cast<std::size_t>(end - soundHanded_);
    const std::span<const std::int16_t> part(sound_.data(), frames * 2);
    if (!encoders_->Sound(part, soundHanded_, error)) return false;
    sound_.erase(sound_.begin(), sound_.begin() + static_cast<std::ptrdiff_t>(frames * 2));
    soundHanded_ = end;
    return true;
}

void VideoHandover::AddPicture(const IndexedImage& image) {
    if (!open_) return;
    std::string error;
    if (!HandPicture(image, error)) Fail(error);
}

void VideoHandover::AddSound(const std::int16_t* stereo, std::size_t frames) {
    if (!open_) return;
    sound_.insert(sound_.end(), stereo, stereo + frames * 2);
    soundGiven_ += frames;
}

void VideoHandover::AddSilence(std::size_t frames) {
    if (!open_) return;
    sound_.resize(sound_.size() + frames * 2, 0);
    soundGiven_ += frames;
}

std::optional<std::string> VideoHandover::TakeFailure() {
    if (failure_.empty() || failureTaken_) return std::nullopt;
    failureTaken_ = true;
    return failure_;
}

bool VideoHandover::Finish(std::string& error) {
    if (path_.empty() || finished_) return failure_.empty();
    finished_ = true;
    std::string why;
    if (open_) {
        // A file holds no empty stream: without a picture, black for as long as the sound.
        bool ok = true;
        if (pictures_ == 0) {
            std::uint64_t black = 1;
            while (VideoSoundLength(black) < soundGiven_) ++black;
            while (ok && pictures_ < black) ok = HandPicture(IndexedImage{}, why);
        }
        // The sound as long as the picture: silence under the last pictures, nothing after them.
        const std::uint64_t length = VideoSoundLength(pictures_);
        const std::uint64_t have = soundHanded_ + sound_.size() / 2;
        if (have < length) sound_.resize(sound_.size() + (length - have) * 2, 0);
        ok = ok && HandSound(length, why);
        if (!ok) Fail(why);
    }
    // The host lets go of its encoders whatever happened; its file is complete only without a
    // failure before.
    why.clear();
    const bool closed = encoders_->Close(why);
    if (open_ && !closed) Fail(why);
    open_ = false;
    if (failure_.empty()) return true;
    if (!failureTaken_) {
        failureTaken_ = true;
        error = failure_;
    }
    return false;
}

namespace {

std::function<std::unique_ptr<VideoEncoders>()>& HostEncoders() {
    static std::function<std::unique_ptr<VideoEncoders>()> make;
    return make;
}

}  // namespace

void UseVideoEncoders(std::function<std::unique_ptr<VideoEncoders>()> make) {
    HostEncoders() = std::move(make);
}

std::unique_ptr<VideoSink> MakeHostVideoSink() {
    if (!HostEncoders()) return nullptr;
    return std::make_unique<VideoHandover>(HostEncoders()());
}

}  // namespace hosts
