// Keys pressed by script at retrace numbers, the automatic script, and saved runs.
#include "hosts/script.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>
#include <variant>

#include "hosts/capture/target.h"
#include "hosts/printable.h"
#include "platform/video.h"
#include "scenes/captions.h"
#include "scenes/scene_one.h"
#include "scenes/scene_two.h"

namespace hosts {

namespace {

// Enter once the last caption ("Press key", wiped in from frame 3200 over 40 frames) has stood as
// long as the intro lets it: the caption event after it (frame 3300) wipes the caption rows black,
// so the key ends the frames with frame 3299 (the frame loop runs until the key waiting after a
// frame's retrace), and the caption fades out as it goes. Enter once scene two has flown its path
// once.
constexpr std::uint64_t kAutoSceneOneFrames =
    static_cast<std::uint64_t>(scenes::kCaptionSlots) * scenes::kCaptionPeriod;
constexpr std::uint64_t kAutoSceneTwoFrames = scenes::kPathPoints;
constexpr platform::Key kEnter{13, 0x1C};

enum Phase {
    kWaitForGraphics = 0,
    kSceneOne = 1,
    kSceneTwo = 2,
    kDone = 3,
    kWaitForFirstRead = 10,  // scene one's key is pressed; scene two starts once it is read
};

}  // namespace

KeyScript::KeyScript(std::vector<ScriptedKey> keys, bool automatic)
    : keys_(std::move(keys)), automatic_(automatic) {}

void KeyScript::Due(std::uint64_t tick, std::vector<platform::NamedKey>& due) {
    while (next_ < keys_.size() && keys_[next_].retrace <= tick) {
        due.push_back(keys_[next_].key);
        ++next_;
    }
    if (!automatic_ || (phase_ != kSceneOne && phase_ != kSceneTwo)) return;
    ++frames_;
    const std::uint64_t frames = phase_ == kSceneOne ? kAutoSceneOneFrames : kAutoSceneTwoFrames;
    if (frames_ == frames) {
        due.push_back(platform::NamedKey{kEnter, false});
        phase_ = phase_ == kSceneOne ? kWaitForFirstRead : kDone;
    }
}

void KeyScript::Trace(const platform::TraceEvent& event) {
    if (!automatic_) return;
    const auto* mode = std::get_if<platform::ModeEvent>(&event.what);
    if (phase_ == kWaitForGraphics && mode != nullptr && mode->mode == platform::kModeGraphics) {
        phase_ = kSceneOne;
        frames_ = 0;
    } else if (phase_ == kWaitForFirstRead &&
               std::holds_alternative<platform::KeyReadEvent>(event.what)) {
        phase_ = kSceneTwo;
        frames_ = 0;
    } else if (phase_ == kSceneOne || phase_ == kSceneTwo) {
        // A scene's frames trace nothing; its set-up does (its tune, its palette, the start),
        // and reading its files takes the disk's time: the frames count from its last event.
        frames_ = 0;
    }
}

std::string FormatKeyScript(const std::vector<ScriptedKey>& keys) {
    std::string text;
    for (const ScriptedKey& key : keys) {
        if (!text.empty()) text += ',';
        text += std::to_string(key.retrace) + ":" + platform::KeyName(key.key);
    }
    return text;
}

namespace {

constexpr std::string_view kSavedRunHeader = "zuv-keys 1";

// The value of line `line` (numbered from 1) if it starts with `name` and a space.
bool Field(std::string_view text, std::string_view name, int line, std::string_view& value,
           std::string& error) {
    if (text.substr(0, name.size()) != name || text.size() == name.size() ||
        text[name.size()] != ' ') {
        error = "line " + std::to_string(line) + " is not '" + std::string(name) + " ...'";
        return false;
    }
    value = text.substr(name.size() + 1);
    return true;
}

template <typename T>
bool Number(std::string_view text, T& value) {
    if (text.empty()) return false;
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
    return failure == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::string FormatSavedRun(const SavedRun& run) {
    return std::string(kSavedRunHeader) + "\nseed " + std::to_string(run.seed) + "\nlatency " +
           std::to_string(run.latencyFrames) + "\nkeys " + FormatKeyScript(run.keys) + "\n";
}

bool ParseSavedRun(const std::string& text, SavedRun& run, std::string& error) {
    if (text.compare(0, kSavedRunHeader.size(), kSavedRunHeader) != 0 ||
        (text.size() > kSavedRunHeader.size() && text[kSavedRunHeader.size()] != '\n' &&
         text[kSavedRunHeader.size()] != '\r')) {
        error =
            "it is not a saved run (its first line is not '" + std::string(kSavedRunHeader) + "')";
        return false;
    }
    // Four lines, each with its line feed (a file cut short anywhere but between them lacks one).
    std::vector<std::string_view> lines;
    std::string_view rest = text;
    while (!rest.empty() && lines.size() < 5) {
        const std::size_t end = rest.find('\n');
        if (end == std::string_view::npos) {
            error =
                "line " + std::to_string(lines.size() + 1) + " has no end: the file is cut short";
            return false;
        }
        std::string_view line = rest.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        rest.remove_prefix(end + 1);
    }
    if (lines.size() != 4) {
        error = lines.size() < 4 ? "it is cut short (want the lines seed, latency and keys)"
                                 : "it has more than the four lines of a saved run";
        return false;
    }
    std::string_view seed, latency, keys;
    if (!Field(lines[1], "seed", 2, seed, error) ||
        !Field(lines[2], "latency", 3, latency, error)) {
        return false;
    }
    // The keys line may hold an empty script: "keys" alone or "keys ".
    if (lines[3] != "keys" && !Field(lines[3], "keys", 4, keys, error)) return false;
    if (!Number(seed, run.seed)) {
        error = "its seed is not a number from 0 to 4294967295: '" + Printable(seed) + "'";
        return false;
    }
    if (!Number(latency, run.latencyFrames) || run.latencyFrames > platform::kAudioRateHz) {
        error =
            "its latency is not a number of frames from 0 to 48000: '" + Printable(latency) + "'";
        return false;
    }
    // A saved run is the keys a run pressed, at their retraces: the automatic script is a way
    // of pressing them (--keys auto), which a run saves as the keys it pressed.
    if (keys == "auto") {
        error =
            "its keys are 'auto', not keys at retraces: a saved run holds the keys a run pressed "
            "(--keys auto runs the automatic script)";
        return false;
    }
    Options script;
    if (!ParseKeyScript(std::string(keys), script, error)) return false;
    run.keys = std::move(script.keys);
    return true;
}

namespace {

using Clock = std::chrono::steady_clock;

// Reads what `fd` gives until its end, at most kMaxSavedRunBytes + 1 bytes. A file is read at
// once; a pipe or a device (`stream`, opened without waiting) until its writer closes it, for at
// most `waitMs`. False with `error` (errno's cause, or that it did not end).
bool ReadWhole(int fd, bool stream, const std::string& path, int waitMs, std::string& text,
               std::string& error) {
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline = start + std::chrono::milliseconds(waitMs);
    bool saidWaiting = false;
    char buffer[65536];
    while (text.size() <= kMaxSavedRunBytes) {
        if (stream) {
            const Clock::time_point now = Clock::now();
            if (now >= deadline) {
                char seconds[32];
                std::snprintf(seconds, sizeof seconds, "%g", waitMs / 1000.0);
                error = "cannot read " + Printable(path) + ": it did not end within " + seconds +
                        " s (a pipe or a device is read until its writer closes it)";
                return false;
            }
            if (!saidWaiting && now >= start + std::chrono::seconds(1)) {
                std::fprintf(stderr,
                             "zuv-intro: --keys: waiting for %s to end (its writer closing it), "
                             "at most %g s\n",
                             Printable(path).c_str(), waitMs / 1000.0);
                saidWaiting = true;
            }
            // A pipe nobody has opened for writing yet reads as its end, and polls as nothing:
            // only data or a writer's hang-up is an answer.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
            pollfd wait{fd, POLLIN, 0};
            const int ready =
                ::poll(&wait, 1, static_cast<int>(std::min<long long>(left.count() + 1, 250)));
            if (ready < 0 && errno != EINTR) {
                error = "cannot read " + Printable(path) + ": " + std::strerror(errno);
                return false;
            }
            if (ready <= 0) continue;
        }
        const std::size_t room = std::min(sizeof buffer, kMaxSavedRunBytes + 1 - text.size());
        const ssize_t n = ::read(fd, buffer, room);
        if (n > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            return true;
        } else if (errno != EINTR && errno != EAGAIN) {
            error = "cannot read " + Printable(path) + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

}  // namespace

bool ReadSavedRun(const std::string& path, SavedRun& run, std::string& error, int& status,
                  int waitMs) {
    status = kNoInputStatus;
    // Opened without waiting: a pipe nobody writes would hold the open for ever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot read " + Printable(path) + ": " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    std::string text;
    bool read = ::fstat(fd, &info) == 0;
    if (!read) {
        error = "cannot read " + Printable(path) + ": " + std::strerror(errno);
    } else if (S_ISDIR(info.st_mode)) {
        error = "cannot read " + Printable(path) + ": " + std::strerror(EISDIR);
        read = false;
    } else {
        read = ReadWhole(fd, !S_ISREG(info.st_mode), path, waitMs, text, error);
    }
    ::close(fd);
    if (!read) return false;
    status = kUsageStatus;
    if (text.size() > kMaxSavedRunBytes) {
        error = Printable(path) + " is larger than a saved run can be (" +
                std::to_string(kMaxSavedRunBytes) + " bytes)";
        return false;
    }
    if (!ParseSavedRun(text, run, error)) {
        error = Printable(path) + ": " + error;
        return false;
    }
    return true;
}

namespace {

// Writes all of `text` to `fd`; false with errno set (EAGAIN: a pipe without waiting is full).
bool WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Writes `text` into a new file beside `file`, renamed over it: a name is replaced, never
// written through. False with errno set.
bool ReplaceFile(const std::string& file, std::string_view text) {
    // mkstemp creates a new file (O_EXCL: never one that exists, nor through a link).
    std::string temporary = file + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return false;
    bool done = WriteAll(fd, text);
    int cause = errno;
    // mkstemp makes the file 0600; a saved run is no secret.
    ::fchmod(fd, 0644);
    if (::close(fd) != 0 && done) {
        done = false;
        cause = errno;
    }
    if (done && ::rename(temporary.c_str(), file.c_str()) != 0) {
        done = false;
        cause = errno;
    }
    if (!done) {
        ::unlink(temporary.c_str());
        errno = cause;
    }
    return done;
}

}  // namespace

SavedRunTarget::~SavedRunTarget() {
    if (fd_ >= 0) ::close(fd_);
}

bool SavedRunTarget::Open(const std::string& path, std::string& error) {
    path_ = path;
    ResolvedTarget target;
    std::string why;
    if (!ResolveTarget(path, target, why)) {
        error = CannotWrite(path, why);
        return false;
    }
    const mode_t mode = target.info.st_mode;
    if (!target.exists || S_ISREG(mode)) {
        // Replaced at the end: its folder must be there to hold the new file.
        struct stat folder {};
        if (::stat(FolderOf(target.path).c_str(), &folder) != 0) {
            error = CannotWrite(path, errno);
            return false;
        }
        if (!S_ISDIR(folder.st_mode)) {
            error = CannotWrite(path, ENOTDIR);
            return false;
        }
        file_ = target.path;
        return true;
    }
    if (S_ISDIR(mode)) {
        error = CannotWrite(path, EISDIR);
        return false;
    }
    if (!S_ISFIFO(mode) && !S_ISCHR(mode)) {
        error = CannotWrite(path, S_ISSOCK(mode) ? "it is a socket, not a file"
                                                 : "it is a block device, not a file");
        return false;
    }
    fd_ = OpenTarget(path, why, {.held = false});
    if (fd_ < 0) {
        error = CannotWrite(path, why);
        return false;
    }
    return true;
}

bool SavedRunTarget::Write(std::string_view text, std::string& error, bool urgent) {
    if (claimed_.exchange(true)) return true;
    if (fd_ < 0) {
        if (ReplaceFile(file_, text)) return true;
        error = CannotWrite(path_, errno);
        return false;
    }
    // The emergency finisher must not wait on a reader that does not read.
    if (urgent) {
        const int flags = ::fcntl(fd_, F_GETFL);
        if (flags >= 0) ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
    }
    const bool written = WriteAll(fd_, text);
    const int saved = errno;
    // Closed at once: the reader sees the end of the saved run.
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    if (written && closed) return true;
    error = CannotWrite(path_, !written ? saved : errno);
    return false;
}

}  // namespace hosts
