// The files of a run's recording: a PNG per retrace and the sound (--record DIR/), a video
// (--record FILE.mp4 or .webm), screenshots at chosen retraces.
#include "capture/private/recorder.h"

#include <algorithm>
#include <filesystem>

#include "capture/private/video_handover.h"
#include "platform/clock.h"
#include "platform/host.h"
#include "system/signals.h"

namespace hosts {

// Constructor, Start, Screen, Sound or Silence, and Finish carry one run's recording from plan to
// completed files. The constructor only settles paths and ranges; Start opens what they name.
// Pictures go through Screen to the folder, the video and the screenshots, while sound and silence
// pass through Clip to the video and the WAV. The WAV writer is shared with the emergency flush,
// so appends and failure checks hold wavMutex_.
RecordingFiles::RecordingFiles(const RecordingPlan& plan)
    : screenshots_(plan.screenshots), shotTaken_(plan.screenshots.size(), false) {
    if (plan.record) {
        const RecordKind kind = RecordKindOf(*plan.record).value_or(RecordKind::Folder);
        if (kind != RecordKind::Folder) {
            videoPath_ = *plan.record;
            videoKind_ = kind;
        } else {
            folder_.emplace(*plan.record);
            wavPath_ = (std::filesystem::path(*plan.record) / "audio.wav").string();
        }
    }
    // A sound file named in the plan replaces DIR/audio.wav, so the folder then gets no sound of
    // its own.
    if (plan.sound) wavPath_ = *plan.sound;
    // At least 1, so that from_ - 1 below cannot wrap around; a clip from 0 counts as one from 1.
    from_ = std::max<std::uint64_t>(1, plan.clipFrom.value_or(1));
    to_ = plan.clipTo.value_or(UINT64_MAX);
    // The sound under the recorded screens: from the time of the retrace before the first, to
    // the last one's.
    soundFrom_ = platform::AudioFrameAt(platform::RetraceTimeUs(from_ - 1));
    // An open end keeps soundTo_ at its maximum. A clip of retraces 10 to 12 takes the sound from
    // the time of 9 to that of 12.
    if (to_ != UINT64_MAX) soundTo_ = platform::AudioFrameAt(platform::RetraceTimeUs(to_));
}

// Counts all frames given, recorded or not, since the count is the position in the run's sound.
// With soundFrom_ 1000 and soundTo_ 5000, 512 frames given at 800 yield skip 200 and take 312.
void RecordingFiles::Clip(std::size_t frames, std::size_t& skip, std::size_t& take) {
    const std::uint64_t at = soundGiven_.fetch_add(frames);
    const std::uint64_t begin = std::clamp(soundFrom_, at, at + frames);
    // Bounded below by begin, so a block wholly outside the clip gives take 0, not a wrapped
    // difference.
    const std::uint64_t end = std::clamp(soundTo_, begin, at + frames);
    skip = static_cast<std::size_t>(begin - at);
    take = static_cast<std::size_t>(end - begin);
}

bool RecordingFiles::Start(std::string& error) {
    if (!videoPath_.empty()) {
        // The host's own encoders where it gave them, else the program's writer.
        video_ = MakeHostVideoSink();
        if (video_ == nullptr) video_ = MakeVideoSink(error);
        if (video_ == nullptr || !video_->Start(videoPath_, videoKind_, error)) return false;
    }
    if (folder_ && !folder_->Start(error)) return false;
    if (wavPath_.empty()) return true;
    if (!wav_.Open(wavPath_, platform::kAudioRateHz, error)) return false;
    // Set up once the WAV is open. It only tries the lock: the holder may be the very thread that
    // was cut off, and waiting for it could hang the exit.
    wavFinish_.emplace([this] {
        const std::unique_lock lock(wavMutex_, std::try_to_lock);
        if (lock.owns_lock()) wav_.Flush();
    });
    return true;
}

// True for a screenshot's retrace even outside the clip; the clip bounds only the folder and the
// video.
bool RecordingFiles::WantsScreen(std::uint64_t number) const {
    if (Recorded(number) && ((folder_ && folder_->Recording()) || Video())) return true;
    for (const Screenshot& shot : screenshots_) {
        if (shot.retrace == number) return true;
    }
    return false;
}

void RecordingFiles::Screen(const IndexedImage& image, std::uint64_t number) {
    std::string error;
    if (Recorded(number) && folder_) folder_->Add(image, number);
    if (Recorded(number) && video_ != nullptr) video_->AddPicture(image);
    // Goes through the whole list, as several screenshots may ask for one retrace.
    for (std::size_t i = 0; i < screenshots_.size(); ++i) {
        if (screenshots_[i].retrace != number) continue;
        // Marked before writing: a failed write is reported through writeError_, not as a missed
        // screenshot.
        shotTaken_[i] = true;
        const Screenshot& shot = screenshots_[i];
        if (!WriteScreenshots(image, shot.fourThree ? "" : shot.path,
                              shot.fourThree ? shot.path : "", error) &&
            writeError_.empty()) {
            writeError_ = error;
        }
    }
}

std::vector<Screenshot> RecordingFiles::MissedScreenshots() const {
    std::vector<Screenshot> missed;
    for (std::size_t i = 0; i < screenshots_.size(); ++i) {
        if (!shotTaken_[i]) missed.push_back(screenshots_[i]);
    }
    return missed;
}

void RecordingFiles::Sound(const std::int16_t* stereo, std::size_t frames) {
    std::size_t skip = 0;
    std::size_t take = 0;
    Clip(frames, skip, take);
    if (take == 0) return;
    // A frame is two samples, left and right, so skipping 200 frames moves 400 samples on.
    stereo += skip * 2;
    if (video_ != nullptr) video_->AddSound(stereo, take);
    if (wav_.IsOpen()) {
        std::lock_guard lock(wavMutex_);
        wav_.Append(stereo, take);
    }
}

void RecordingFiles::Silence(std::size_t frames) {
    std::size_t skip = 0;
    std::size_t take = 0;
    Clip(frames, skip, take);
    if (take == 0) return;
    if (video_ != nullptr) video_->AddSilence(take);
    if (wav_.IsOpen()) {
        std::lock_guard lock(wavMutex_);
        silence_.assign(take * 2, 0);
        wav_.Append(silence_.data(), take);
    }
}

// Hands out one failure per call, screenshots first, then folder, WAV and video. The taken flags
// keep a screenshot or WAV failure from being told again, here or in Finish.
std::optional<std::string> RecordingFiles::TakeFailure() {
    if (!writeError_.empty() && !writeErrorTaken_) {
        writeErrorTaken_ = true;
        return writeError_;
    }
    if (folder_) {
        if (std::optional<std::string> failure = folder_->TakeFailure()) return failure;
    }
    if (wav_.IsOpen()) {
        std::lock_guard lock(wavMutex_);
        if (!wav_.Failure().empty() && !wavFailureTaken_) {
            wavFailureTaken_ = true;
            return wav_.Failure();
        }
    }
    return video_ != nullptr ? video_->TakeFailure() : std::nullopt;
}

bool RecordingFiles::Finish(std::string& error) {
    // Every file is completed, whatever became of the others.
    std::string videoError;
    const bool videoOk = video_ == nullptr || video_->Finish(videoError);
    std::string folderError;
    const bool folderOk = !folder_ || folder_->Finish(folderError);
    if (video_ != nullptr && video_->WriterLeftRunning()) NoteThreadLeftRunning();
    // Dropped before the WAV is closed, so the emergency flush cannot run on a closed writer.
    wavFinish_.reset();
    const bool wavOk = wav_.Close();
    std::vector<std::string> unsaid;
    if (!writeError_.empty() && !writeErrorTaken_) unsaid.push_back(writeError_);
    if (!folderError.empty()) unsaid.push_back(folderError);
    if (!videoError.empty()) unsaid.push_back(videoError);
    if (!wavOk && !wavFailureTaken_) unsaid.push_back(wav_.Failure());
    for (const std::string& what : unsaid) error += (error.empty() ? "" : "; ") + what;
    // Failures already handed out by TakeFailure still count, so the result can be false with
    // nothing added to `error`.
    return writeError_.empty() && folderOk && videoOk && wavOk;
}

}  // namespace hosts
