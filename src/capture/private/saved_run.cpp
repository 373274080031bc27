// Where --save-keys puts the run: a file replaced whole by a new one renamed over it, or a pipe or
// a device written into.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "capture/capture.h"
#include "capture/private/target.h"

namespace hosts {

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
