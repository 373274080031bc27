// The terminal's signals during a run: SIGINT acts as Ctrl-Break, SIGTERM ends the run.
#include "hosts/signals.h"

#include <atomic>

namespace hosts {

namespace {

// Only lock-free atomics may be touched from a signal handler.
std::atomic<int> interrupts{0};
std::atomic<bool> terminated{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

extern "C" void OnStopSignal(int signal) {
    if (signal == SIGINT) {
        interrupts.fetch_add(1, std::memory_order_relaxed);
    } else {
        terminated.store(true, std::memory_order_relaxed);
    }
}

}  // namespace

StopSignals::StopSignals() {
    interrupts.store(0);
    terminated.store(false);
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART: a signal must not make the host's sleeps or the recorder's writes fail.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &previousInt_);
    sigaction(SIGTERM, &action, &previousTerm_);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &previousPipe_);
}

StopSignals::~StopSignals() {
    sigaction(SIGINT, &previousInt_, nullptr);
    sigaction(SIGTERM, &previousTerm_, nullptr);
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
    return terminated.load(std::memory_order_relaxed);
}

}  // namespace hosts
