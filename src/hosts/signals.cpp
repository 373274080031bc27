// The terminal's signals during a run: SIGINT acts as Ctrl-Break, SIGTERM and SIGHUP end the run.
#include "hosts/signals.h"

#include <atomic>

namespace hosts {

namespace {

// Only lock-free atomics may be touched from a signal handler.
std::atomic<int> interrupts{0};
std::atomic<int> terminatedBy{0};  // the first of SIGTERM and SIGHUP that came
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void OnStopSignal(int signal) {
    if (signal == SIGINT) {
        interrupts.fetch_add(1, std::memory_order_relaxed);
    } else {
        int none = 0;
        terminatedBy.compare_exchange_strong(none, signal, std::memory_order_relaxed);
    }
}

}  // namespace

StopSignals::StopSignals() {
    interrupts.store(0);
    terminatedBy.store(0);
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
}

StopSignals::~StopSignals() {
    sigaction(SIGINT, &previousInt_, nullptr);
    sigaction(SIGTERM, &previousTerm_, nullptr);
    sigaction(SIGHUP, &previousHup_, nullptr);
    sigaction(SIGPIPE, &previousPipe_, nullptr);
}

bool TakeInterrupt() {
    int pending = interrupts.load(std::memory_order_relaxed);
    while (pending > 0) {
        if (interrupts.compare_exchange_weak(pending, pending - 1)) return true;
    }
    return false;
}

bool Terminated() {
    return terminatedBy.load(std::memory_order_relaxed) != 0;
}

int TerminatedStatus() {
    return terminatedBy.load(std::memory_order_relaxed) == SIGHUP ? kHangUpStatus
                                                                  : kTerminatedStatus;
}

}  // namespace hosts
