// The terminal's signals during a run, and the watchdog that ends a run that does not answer.
#include "system/signals.h"

#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

namespace hosts {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How long the run has to notice a signal, to end after SIGTERM or SIGHUP, to end after a SIGINT
// it took; and how long the emergency finishers may take before the process ends regardless.
constexpr milliseconds kNoticeWithin{500};
constexpr milliseconds kEndWithin{900};
constexpr milliseconds kBreakEndsWithin{1500};
constexpr milliseconds kFinishersWithin{300};

// Only lock-free atomics (and write) may be touched from a signal handler.
std::atomic<int> interrupts{0};
std::atomic<int> interruptsTaken{0};
std::atomic<int> terminatedBy{0};  // the first of SIGTERM and SIGHUP that came
std::atomic<bool> terminationNoticed{false};
std::atomic<int> wakeFd{-1};
// When the first SIGINT and the first SIGTERM or SIGHUP came, in steady_clock's nanoseconds
// (CLOCK_MONOTONIC, which a handler may read); 0: none yet.
std::atomic<std::int64_t> firstInterruptNs{0};
std::atomic<std::int64_t> terminatedNs{0};
std::atomic<bool> threadLeftRunning{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free &&
              std::atomic<std::int64_t>::is_always_lock_free);

std::int64_t MonotonicNs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

extern "C" void OnStopSignal(int signal) {
    const int saved = errno;
    std::int64_t none = 0;
    if (signal == SIGINT) {
        firstInterruptNs.compare_exchange_strong(none, MonotonicNs(), std::memory_order_relaxed);
        interrupts.fetch_add(1, std::memory_order_relaxed);
    } else {
        terminatedNs.compare_exchange_strong(none, MonotonicNs(), std::memory_order_relaxed);
        int noSignal = 0;
        terminatedBy.compare_exchange_strong(noSignal, signal, std::memory_order_relaxed);
    }
    const int fd = wakeFd.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const auto byte = static_cast<unsigned char>(signal);
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = saved;
}

std::mutex finishersMutex;
std::vector<const std::function<void()>*> finishers;

void Say(const char* text) {
    [[maybe_unused]] const ssize_t written = ::write(2, text, std::strlen(text));
}

// Ends the process from the watchdog: the finishers, with a last resort in case one blocks.
[[noreturn]] void EndFromOutside(int status, const char* why) {
    Say("zuv-intro: ");
    Say(why);
    Say("; ending it, files finished as far as they can be\n");
    std::thread([status] {
        std::this_thread::sleep_for(kFinishersWithin);
        ::_exit(status);
    }).detach();
    std::vector<const std::function<void()>*> copy;
    const Clock::time_point until = Clock::now() + kFinishersWithin / 2;
    while (Clock::now() < until) {
        std::unique_lock lock(finishersMutex, std::try_to_lock);
        if (lock.owns_lock()) {
            copy = finishers;
            break;
        }
        std::this_thread::sleep_for(milliseconds(1));
    }
    for (const std::function<void()>* finish : copy) (*finish)();
    ::_exit(status);
}

}  // namespace

StopSignals::StopSignals() {
    interrupts.store(0);
    interruptsTaken.store(0);
    terminatedBy.store(0);
    terminationNoticed.store(false);
    firstInterruptNs.store(0);
    terminatedNs.store(0);
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) == 0) {
        wakeFd.store(wake_[1]);
        try {
            watchdog_ = std::thread([this] { Watch(); });
        } catch (const std::system_error&) {
            // No thread to be had (the web build has none): the signals are still taken, only
            // nothing ends a run that ignores them.
            wakeFd.store(-1);
        }
    }
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART: a signal must not make the host's sleeps or the recorder's writes fail.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &previousInt_);
    sigaction(SIGTERM, &action, &previousTerm_);
    sigaction(SIGHUP, &action, &previousHup_);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &previousPipe_);
    sigaction(SIGXFSZ, &ignore, &previousFileSize_);
}

StopSignals::~StopSignals() {
    sigaction(SIGINT, &previousInt_, nullptr);
    sigaction(SIGTERM, &previousTerm_, nullptr);
    sigaction(SIGHUP, &previousHup_, nullptr);
    sigaction(SIGPIPE, &previousPipe_, nullptr);
    sigaction(SIGXFSZ, &previousFileSize_, nullptr);
    wakeFd.store(-1);
    if (watchdog_.joinable()) {
        const unsigned char stop = 0;
        [[maybe_unused]] const ssize_t written = ::write(wake_[1], &stop, 1);
        watchdog_.join();
    }
    for (const int fd : wake_) {
        if (fd >= 0) ::close(fd);
    }
}

void StopSignals::Watch() {
    std::optional<Clock::time_point> terminatedAt;
    std::optional<Clock::time_point> interruptedAt;
    int interruptsSeen = 0;
    for (;;) {
        // Asleep until a signal, or until the next deadline.
        int timeoutMs = -1;
        const Clock::time_point now = Clock::now();
        const auto until = [&](Clock::time_point deadline) {
            const auto left = std::chrono::duration_cast<milliseconds>(deadline - now).count();
            const int ms = static_cast<int>(std::max<long long>(left, 0) + 1);
            timeoutMs = timeoutMs < 0 ? ms : std::min(timeoutMs, ms);
        };
        if (terminatedAt) until(*terminatedAt + (terminationNoticed ? kEndWithin : kNoticeWithin));
        if (interruptedAt) {
            until(*interruptedAt +
                  (interruptsTaken.load() >= interruptsSeen ? kBreakEndsWithin : kNoticeWithin));
        }
        pollfd wait{wake_[0], POLLIN, 0};
        if (::poll(&wait, 1, timeoutMs) > 0) {
            unsigned char bytes[16];
            const ssize_t n = ::read(wake_[0], bytes, sizeof bytes);
            for (ssize_t i = 0; i < n; ++i) {
                if (bytes[i] == 0) return;  // the run is over
                if (bytes[i] == SIGINT) {
                    ++interruptsSeen;
                    if (!interruptedAt) interruptedAt = Clock::now();
                } else if (!terminatedAt) {
                    terminatedAt = Clock::now();
                }
            }
        }
        const Clock::time_point later = Clock::now();
        if (terminatedAt) {
            const bool noticed = terminationNoticed.load();
            if (later >= *terminatedAt + (noticed ? kEndWithin : kNoticeWithin)) {
                EndFromOutside(TerminatedStatus(), noticed ? "the run did not end after a signal"
                                                           : "the run did not answer a signal");
            }
        }
        if (interruptedAt) {
            const bool taken = interruptsTaken.load() >= interruptsSeen;
            if (later >= *interruptedAt + (taken ? kBreakEndsWithin : kNoticeWithin)) {
                EndFromOutside(kBreakStatus, taken ? "the run did not end after Ctrl-Break"
                                                   : "the run did not answer Ctrl-Break");
            }
        }
    }
}

bool TakeInterrupt() {
    int pending = interrupts.load(std::memory_order_relaxed);
    while (pending > 0) {
        if (interrupts.compare_exchange_weak(pending, pending - 1)) {
            interruptsTaken.fetch_add(1);
            return true;
        }
    }
    return false;
}

bool Terminated() {
    const bool terminated = terminatedBy.load(std::memory_order_relaxed) != 0;
    if (terminated) terminationNoticed.store(true);
    return terminated;
}

bool Interrupted() {
    return interrupts.load(std::memory_order_relaxed) + interruptsTaken.load() > 0;
}

std::optional<milliseconds> TimeLeftToEnd() {
    // The watchdog counts from when it heard of the signal, a moment after it came.
    std::optional<std::int64_t> endNs;
    const std::int64_t terminated = terminatedNs.load(std::memory_order_relaxed);
    if (terminated != 0) endNs = terminated + std::chrono::nanoseconds(kEndWithin).count();
    const std::int64_t interrupted = firstInterruptNs.load(std::memory_order_relaxed);
    if (interrupted != 0 && interruptsTaken.load() > 0) {
        const std::int64_t end = interrupted + std::chrono::nanoseconds(kBreakEndsWithin).count();
        endNs = endNs ? std::min(*endNs, end) : end;
    }
    if (!endNs) return std::nullopt;
    return milliseconds(std::max<std::int64_t>(0, (*endNs - MonotonicNs()) / 1'000'000));
}

void NoteThreadLeftRunning() {
    threadLeftRunning.store(true);
}

int EndProgram(int status) {
    if (!threadLeftRunning.load()) return status;
    std::fflush(nullptr);
    ::_exit(status);
}

int TerminatedStatus() {
    return terminatedBy.load(std::memory_order_relaxed) == SIGHUP ? kHangUpStatus
                                                                  : kTerminatedStatus;
}

EmergencyFinish::EmergencyFinish(std::function<void()> finish) : finish_(std::move(finish)) {
    const std::lock_guard lock(finishersMutex);
    finishers.push_back(&finish_);
}

EmergencyFinish::~EmergencyFinish() {
    const std::lock_guard lock(finishersMutex);
    finishers.erase(std::find(finishers.begin(), finishers.end(), &finish_));
}

}  // namespace hosts
