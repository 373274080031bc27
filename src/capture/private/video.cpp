// Video recording in this process: the pictures and sound queued, and the writer thread that
// encodes them into the file.
#include "capture/private/video.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "system/printable.h"

namespace hosts {

namespace {

std::atomic<VideoTimeLeft> timeLeftCheck{nullptr};

// The time the run has left once it is being ended; nullopt while it is not.
std::optional<std::chrono::milliseconds> TimeLeft() {
    const VideoTimeLeft check = timeLeftCheck.load(std::memory_order_relaxed);
    const long long ms = check != nullptr ? check() : -1;
    if (ms < 0) return std::nullopt;
    return std::chrono::milliseconds(ms);
}

using Clock = std::chrono::steady_clock;

// How far the pictures may run ahead of the writer before AddPicture waits: half a second.
constexpr std::size_t kQueuedPictures = 35;
// How often a waiting caller looks at the writer's progress and whether the run is being ended.
constexpr std::chrono::milliseconds kPoll{20};
// A writer that has not written a packet for this long is taken to be stuck (a write that
// never returns): the recording fails instead of waiting on.
constexpr std::chrono::seconds kStallLimit{10};
// When the run is being ended the file is completed with what has been encoded, within this
// time, and within the time the run has left less kEndAfterFinish for what comes after.
constexpr std::chrono::milliseconds kHurryLimit{700};
constexpr std::chrono::milliseconds kEndAfterFinish{150};
// Of a hurried finish's time, what is kept for the sound encoder's last frames and the trailer
// (the last fragment and the index, cheap): the pictures the video encoder holds are encoded
// only before that, and dropped after.
constexpr std::chrono::milliseconds kTrailerTime{150};

}  // namespace

void SetVideoTimeLeft(VideoTimeLeft timeLeft) {
    timeLeftCheck.store(timeLeft, std::memory_order_relaxed);
}

// A picture for the writer, with the sound that came before it: a picture dropped while the run is
// being ended takes its sound along, and the file's sound stays with its picture.
struct QueuedPicture {
    IndexedImage image;
    std::vector<std::int16_t> sound;
};

struct VideoRecorder::Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::unique_ptr<QueuedPicture>> queue;  // in order
    std::vector<std::unique_ptr<QueuedPicture>> spare;
    bool finishing = false;  // no more pictures come
    bool hurry = false;      // the run is being ended: drop what is queued, complete the file
                             // with what is not
    bool done = false;       // the writer has ended, the file closed
    std::string failure;
    bool failureTaken = false;
    std::atomic<bool> open{false};  // pictures and sound are taken
    std::atomic<bool> failed{false};
    std::atomic<std::uint64_t> progress{0};  // pictures encoded and packets written
    // When the pictures the video encoder holds stop being encoded: never, unless in a hurry.
    std::atomic<Clock::time_point> dropHeldAt{Clock::time_point::max()};

    std::mutex soundMutex;            // held only to append or to take what has come
    std::vector<std::int16_t> sound;  // since the last picture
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

// For a caller that waits on the writer: whether it still writes. One that has written nothing
// for kStallLimit is taken to be stuck, and the recording fails.
class StallWatch {
  public:
    explicit StallWatch(VideoRecorder::Shared& shared)
        : shared_(shared), seen_(shared.progress.load(std::memory_order_relaxed)) {}

    // After a wait (the mutex held): true when the writer is stuck, the recording failed then.
    bool Stalled(const std::string& path) {
        const std::uint64_t now = shared_.progress.load(std::memory_order_relaxed);
        if (now != seen_) {
            seen_ = now;
            since_ = Clock::now();
            return false;
        }
        if (Clock::now() - since_ <= kStallLimit) return false;
        shared_.Fail("recording " + path + " failed: the encoder wrote nothing for " +
                     std::to_string(kStallLimit.count()) + " s");
        return true;
    }

  private:
    VideoRecorder::Shared& shared_;
    std::uint64_t seen_;
    Clock::time_point since_ = Clock::now();
};

void TakeSound(VideoRecorder::Shared& shared, std::vector<std::int16_t>& into) {
    into.clear();
    std::lock_guard lock(shared.soundMutex);
    shared.sound.swap(into);
}

// The writer thread: encodes the pictures in order, each after the sound that came before it.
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
        std::unique_ptr<QueuedPicture> picture = std::move(s.queue.front());
        s.queue.pop_front();
        lock.unlock();
        file->AddSound(picture->sound.data(), picture->sound.size() / 2);
        ok = file->AddPicture(picture->image, error);
        lock.lock();
        s.spare.push_back(std::move(picture));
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
            while (VideoSoundLength(pictures) < file->SoundFrames()) ++pictures;
            for (std::uint64_t i = 0; ok && i < pictures; ++i) {
                ok = file->AddPicture(IndexedImage{}, error);
            }
        }
        ok = ok && file->Finish(error, [&s] {
            return Clock::now() >= s.dropHeldAt.load(std::memory_order_relaxed);
        });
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

bool VideoRecorder::Start(const std::string& path, RecordKind kind, std::string& error) {
    return Start(path, VideoFormatFor(kind), error);
}

bool VideoRecorder::Start(const std::string& path, const VideoFormat& format, std::string& error) {
    // The path as messages show it (the writer's too).
    const std::string shown = Printable(path);
    if (writer_.joinable()) {
        error = "cannot record " + shown + ": a recording is running";
        return false;
    }
    shared_ = std::make_shared<Shared>();  // a writer given up on keeps the one it had
    auto file = std::make_unique<VideoFile>(&shared_->progress);
    std::string why;
    if (!file->Open(path, format, why)) {
        error = "cannot record " + shown + ": " + why;
        return false;
    }
    path_ = shown;
    pictures_ = 0;
    shared_->open = true;
    try {
        writer_ = std::thread(Write, shared_, std::move(file), shown);
    } catch (const std::system_error& e) {
        shared_->open = false;
        error = "cannot record " + shown + ": no thread for the writer (" + e.what() + ")";
        return false;
    }
    return true;
}

bool VideoRecorder::Recording() const {
    return shared_->open.load(std::memory_order_relaxed);
}

void VideoRecorder::AddPicture(const IndexedImage& image) {
    if (!Recording()) return;
    Shared& s = *shared_;
    std::unique_lock lock(s.mutex);
    StallWatch watch(s);
    while (s.queue.size() >= kQueuedPictures) {
        if (s.failed) return;
        if (TimeLeft()) {
            // The run is being ended and the writer is behind: this picture and what comes after
            // it are not wanted (a later one would show a jump, its sound out of step).
            s.open = false;
            return;
        }
        s.changed.wait_for(lock, kPoll);
        if (watch.Stalled(path_)) return;
    }
    if (s.failed) return;
    std::unique_ptr<QueuedPicture> picture;
    if (!s.spare.empty()) {
        picture = std::move(s.spare.back());
        s.spare.pop_back();
    } else {
        picture = std::make_unique<QueuedPicture>();
    }
    lock.unlock();
    picture->image.width = image.width;
    picture->image.height = image.height;
    picture->image.pixels.assign(image.pixels.begin(), image.pixels.end());
    picture->image.rgb = image.rgb;
    TakeSound(s, picture->sound);
    lock.lock();
    s.queue.push_back(std::move(picture));
    s.changed.notify_all();
    ++pictures_;
}

void VideoRecorder::AddSound(const std::int16_t* stereo, std::size_t frames) {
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

std::uint64_t VideoRecorder::SoundFrames() const {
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
    StallWatch watch(s);
    std::optional<Clock::time_point> hurryEnd;
    while (!s.done) {
        if (!s.hurry) {
            if (const std::optional<std::chrono::milliseconds> left = TimeLeft()) {
                s.hurry = true;
                s.changed.notify_all();
                hurryEnd = Clock::now() + std::clamp(*left - kEndAfterFinish,
                                                     std::chrono::milliseconds(0), kHurryLimit);
                s.dropHeldAt.store(*hurryEnd - kTrailerTime, std::memory_order_relaxed);
            }
        }
        if (hurryEnd && Clock::now() > *hurryEnd) {
            s.Fail("recording " + path_ + " failed: stopped before the file was complete");
            break;
        }
        s.changed.wait_for(lock, kPoll);
        if (!s.done && watch.Stalled(path_)) break;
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
        leftRunning_ = true;
    }
    return ok;
}

}  // namespace hosts
