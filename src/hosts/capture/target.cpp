// Opening the files a run writes: locked, emptied only once locked, links followed as the kernel's
// protected_symlinks rule would; and which outputs name one file.
#include "hosts/capture/target.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "hosts/printable.h"

namespace hosts {

namespace {

bool PipeOrSocket(mode_t mode) {
    return S_ISFIFO(mode) || S_ISSOCK(mode);
}

constexpr const char* kPipe = "it is a pipe or a socket, not a file";
// As the kernel's MAXSYMLINKS.
constexpr int kMaxLinks = 40;

// Whether a link (with `link` its lstat) in `folder` may be followed: the rule of
// fs.protected_symlinks=1, kept whatever the system's setting.
bool MayFollow(const std::string& folder, const struct stat& link) {
    if (link.st_uid == ::geteuid()) return true;
    struct stat in {};
    if (::stat(folder.c_str(), &in) != 0) return false;
    const bool shared = (in.st_mode & S_ISVTX) != 0 && (in.st_mode & S_IWOTH) != 0;
    return !shared || link.st_uid == in.st_uid;
}

bool ReadLink(const std::string& path, std::string& text) {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (n < 0) return false;
        if (static_cast<std::size_t>(n) < buffer.size()) {
            text.assign(buffer.data(), static_cast<std::size_t>(n));
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// Whether `folder` is in /proc, where the links to a process's open files are.
bool InProc(const std::string& folder) {
    std::error_code code;
    const std::string real = std::filesystem::canonical(folder, code).string();
    return !code && real.starts_with("/proc/");
}

}  // namespace

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool ResolveTarget(const std::string& path, ResolvedTarget& target, std::string& why) {
    target = {};
    std::string at = path;
    for (int links = 0;; ++links) {
        struct stat found {};
        if (::lstat(at.c_str(), &found) != 0) {
            if (errno != ENOENT) {
                why = std::strerror(errno);
                return false;
            }
            target.path = at;  // a name to be made
            return true;
        }
        if (!S_ISLNK(found.st_mode)) {
            target.path = at;
            target.exists = true;
            target.info = found;
            return true;
        }
        if (links == kMaxLinks) {
            why = std::strerror(ELOOP);
            return false;
        }
        const std::string folder = FolderOf(at);
        if (!MayFollow(folder, found)) {
            why = links == 0 ? "it is a link another user made in a folder shared with others "
                               "(not followed)"
                             : "it leads to " + Printable(at) +
                                   ", a link another user made in a folder shared with others "
                                   "(not followed)";
            return false;
        }
        std::string text;
        if (!ReadLink(at, text)) {
            why = std::strerror(errno);
            return false;
        }
        // Relative to the link's folder, as the kernel reads it (not normalised: ".." after a
        // linked folder is that folder's parent).
        const std::string next = text.starts_with('/') || folder == "." ? text
                                 : folder == "/"                        ? "/" + text
                                                                        : folder + "/" + text;
        // A link of /proc that the kernel resolves by itself names no path ("pipe:[123]", a
        // deleted file's name): what it leads to is opened through it.
        struct stat beyond {};
        if (::lstat(next.c_str(), &beyond) != 0 && errno == ENOENT && InProc(folder) &&
            ::stat(at.c_str(), &beyond) == 0) {
            target.path = at;
            target.followLast = true;
            target.exists = true;
            target.info = beyond;
            return true;
        }
        at = next;
    }
}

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
    // The links are looked at before anything is opened. One that may be followed cannot be
    // swapped by another user (in a sticky folder only its owner or the folder's may remove it);
    // the name at the end of them, not a link then, is opened without following one made
    // meanwhile.
    ResolvedTarget target;
    if (!ResolveTarget(path, target, why)) return -1;
    const bool pipe = target.exists && PipeOrSocket(target.info.st_mode);
    if (pipe && use.seeks) {
        why = kPipe;
        return -1;
    }
    // A pipe that is to be written waits for its reader; anything else is opened without waiting.
    // A file held for a whole run is emptied only once it is locked.
    const int openFlags = O_WRONLY | O_CREAT | O_CLOEXEC | (pipe ? 0 : O_NONBLOCK) |
                          (target.followLast ? 0 : O_NOFOLLOW) | (use.held ? 0 : O_TRUNC);
    const int fd = ::open(target.path.c_str(), openFlags, 0666);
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

bool IdentifyTarget(const std::string& path, TargetIdentity& identity) {
    identity = {};
    ResolvedTarget target;
    std::string why;
    if (!ResolveTarget(path, target, why)) return false;
    identity.exists = target.exists;
    if (target.exists) {
        identity.device = target.info.st_dev;
        identity.inode = target.info.st_ino;
        identity.mode = target.info.st_mode;
    }
    if (target.followLast) return true;
    // The folder as the kernel finds it (its links followed, what does not exist yet named as
    // it will be made), and the name in it.
    std::error_code code;
    const std::filesystem::path folder =
        std::filesystem::weakly_canonical(FolderOf(target.path), code);
    if (code) return true;
    const std::string name = std::filesystem::path(target.path).filename().string();
    identity.path = (folder / name).lexically_normal().string();
    return true;
}

bool SameTarget(const TargetIdentity& a, const TargetIdentity& b) {
    if (a.exists && b.exists && a.device == b.device && a.inode == b.inode) return true;
    return !a.path.empty() && a.path == b.path;
}

}  // namespace hosts
