// The front of capture: the recorder's calls handed to the recording's files, and the kinds of
// --record's targets.
#include "capture/capture.h"

#include <algorithm>
#include <cctype>

#include "capture/private/recorder.h"

namespace hosts {

namespace {

// Only the text is lowered, so the suffix must be given in lower case. A text no longer than the
// suffix fails: "a.MP4" matches ".mp4", but ".mp4" alone does not.
bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
    if (text.size() <= suffix.size()) return false;
    const std::string_view tail = text.substr(text.size() - suffix.size());
    return std::equal(tail.begin(), tail.end(), suffix.begin(), [](char a, char b) {
        // tolower is undefined for negative values, which a plain char can hold.
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
}

}  // namespace

// The slash is tested before the extensions, so "clip.mp4/" is a folder. The size test keeps
// back() off an empty path, which ends as nullopt.
std::optional<RecordKind> RecordKindOf(std::string_view path) {
    if (path.size() > 1 && path.back() == '/') return RecordKind::Folder;
    if (path == "/") return RecordKind::Folder;
    if (EndsWithNoCase(path, ".mp4")) return RecordKind::Mp4;
    if (EndsWithNoCase(path, ".webm")) return RecordKind::Webm;
    if (EndsWithNoCase(path, ".mkv")) return RecordKind::Mkv;
    return std::nullopt;
}

Recorder::Recorder(const RecordingPlan& plan) : files_(std::make_unique<RecordingFiles>(plan)) {}

// Defined here because unique_ptr needs the complete RecordingFiles to delete it, and the header
// only declares that class.
Recorder::~Recorder() = default;

bool Recorder::Start(std::string& error) {
    return files_->Start(error);
}

bool Recorder::WantsScreen(std::uint64_t number) const {
    return files_->WantsScreen(number);
}

void Recorder::Screen(const IndexedImage& image, std::uint64_t number) {
    files_->Screen(image, number);
}

std::vector<Screenshot> Recorder::MissedScreenshots() const {
    return files_->MissedScreenshots();
}

void Recorder::Sound(const std::int16_t* stereo, std::size_t frames) {
    files_->Sound(stereo, frames);
}

void Recorder::Silence(std::size_t frames) {
    files_->Silence(frames);
}

std::uint64_t Recorder::SoundFrames() const {
    return files_->SoundFrames();
}

std::optional<std::string> Recorder::TakeFailure() {
    return files_->TakeFailure();
}

// Callers must go by the result, since error can stay empty when TakeFailure has already given the
// reason.
bool Recorder::Finish(std::string& error) {
    return files_->Finish(error);
}

}  // namespace hosts
