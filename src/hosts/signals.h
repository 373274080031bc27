// The terminal's signals during a run: SIGINT acts as Ctrl-Break, SIGTERM ends the run.
#pragma once

#include <csignal>

namespace hosts {

// Exit status of a run that SIGTERM ended, as a shell reports a process it killed (128 + 15).
constexpr int kTerminatedStatus = 143;

// While one exists, SIGINT and SIGTERM only raise flags that the hosts poll, and SIGPIPE is
// ignored (a recorder whose ffmpeg died sees a failed write instead of dying with it). The
// previous handlers come back when it goes.
class StopSignals {
  public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

  private:
    struct sigaction previousInt_ {};
    struct sigaction previousTerm_ {};
    struct sigaction previousPipe_ {};
};

// True once for every SIGINT received since the last call.
bool TakeInterrupt();
// True from the first SIGTERM on, until the next StopSignals is made.
bool Terminated();

}  // namespace hosts
