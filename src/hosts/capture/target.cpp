// Opening the files a run writes: locked, emptied only once locked, links followed as the kernel's
// protected_symlinks rule would.
#include "hosts/capture/target.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "hosts/printable.h"

namespace hosts {

namespace {

bool PipeOrSocket(mode_t mode) {
    return S_ISFIFO(mode) || S_ISSOCK(mode);
}

constexpr const char* kPipe = "it is a pipe or a socket, not a file";

// Whether a final link at `path` (already known to be one, with `link` its lstat) may be
// followed: the rule of fs.protected_symlinks=1, kept whatever the system's setting.
bool MayFollow(const std::string& path, const struct stat& link) {
    if (link.st_uid == ::geteuid()) return true;
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (folder.empty()) folder = ".";
    struct stat in {};
    if (::stat(folder.c_str(), &in) != 0) return false;
    const bool shared = (in.st_mode & S_ISVTX) != 0 && (in.st_mode & S_IWOTH) != 0;
    return !shared || link.st_uid == in.st_uid;
}

}  // namespace

std::string CannotWrite(const std::string& path, std::string_view cause) {
    return "cannot write " + Printable(path) + ": " + std::string(cause);
}

std::string CannotWrite(const std::string& path, int code) {
    return CannotWrite(path, std::strerror(code));
}

std::FILE* OpenTargetStream(const std::string& path, const char* mode, std::string& error,
                            TargetUse use) {
    std::string why;
    const int fd = OpenTarget(path, why, use);
    if (fd < 0) {
        error = CannotWrite(path, why);
        return nullptr;
    }
    std::FILE* stream = ::fdopen(fd, mode);
    if (stream == nullptr) {
        error = CannotWrite(path, errno);
        ::close(fd);
    }
    return stream;
}

int OpenTarget(const std::string& path, std::string& why, TargetUse use) {
    // A final link is looked at before anything is opened. One that may be followed cannot be
    // swapped by another user (in a sticky folder only its owner or the folder's may remove it);
    // what is not a link now is opened without following one made meanwhile.
    struct stat found {};
    const bool exists = ::lstat(path.c_str(), &found) == 0;
    const bool isLink = exists && S_ISLNK(found.st_mode);
    if (isLink && !MayFollow(path, found)) {
        why = "it is a link another user made in a folder shared with others (not followed)";
        return -1;
    }
    if (isLink && ::stat(path.c_str(), &found) != 0) found = {};
    const bool pipe = exists && PipeOrSocket(found.st_mode);
    if (pipe && use.seeks) {
        why = kPipe;
        return -1;
    }
    // A pipe that is to be written waits for its reader; anything else is opened without waiting.
    // A file held for a whole run is emptied only once it is locked.
    const int openFlags = O_WRONLY | O_CREAT | O_CLOEXEC | (pipe ? 0 : O_NONBLOCK) |
                          (isLink ? 0 : O_NOFOLLOW) | (use.held ? 0 : O_TRUNC);
    const int fd = ::open(path.c_str(), openFlags, 0666);
    if (fd < 0) {
        // A pipe with nobody reading it, made after the check above.
        why = errno == ENXIO ? kPipe : std::strerror(errno);
        return -1;
    }
    struct stat opened {};
    const auto fail = [&](const std::string& cause) {
        why = cause;
        ::close(fd);
        return -1;
    };
    if (::fstat(fd, &opened) != 0) return fail(std::strerror(errno));
    if (PipeOrSocket(opened.st_mode) && use.seeks) return fail(kPipe);
    if (S_ISREG(opened.st_mode)) {
        // A file system without locks (some network ones) is written unlocked, as before.
        if (use.held && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            return fail("another program (or another file of this run) is writing it");
        }
        if (use.held && opened.st_size > 0 && ::ftruncate(fd, 0) != 0) {
            return fail(std::strerror(errno));
        }
        return fd;  // O_NONBLOCK means nothing to a file
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return fail(std::strerror(errno));
    }
    return fd;
}

}  // namespace hosts
