// The terminal's signals during a run: SIGINT acts as Ctrl-Break, SIGTERM and SIGHUP end the run.
#pragma once

#include <csignal>

namespace hosts {

// Exit status of a run that SIGTERM ended, as a shell reports a process it killed (128 + 15);
// SIGHUP gives 128 + 1.
constexpr int kTerminatedStatus = 143;
constexpr int kHangUpStatus = 129;

// While one exists, SIGINT, SIGTERM and SIGHUP only raise flags that the hosts poll, and SIGPIPE
// is ignored (a write to a closed pipe fails instead of ending the process). The previous
// handlers come back when it goes.
class StopSignals {
  public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

  private:
    struct sigaction previousInt_ {};
    struct sigaction previousTerm_ {};
    struct sigaction previousHup_ {};
    struct sigaction previousPipe_ {};
};

// True once for every SIGINT received since the last call.
bool TakeInterrupt();
// True from the first SIGTERM or SIGHUP on, until the next StopSignals is made.
bool Terminated();
// The exit status for the signal that ended the run (kTerminatedStatus or kHangUpStatus).
int TerminatedStatus();

}  // namespace hosts
