// Reading a saved run from a file, a pipe or a device.
#include "session/saved_run_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "session/options.h"
#include "system/printable.h"

namespace hosts {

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

}  // namespace hosts
