// The terminal's signals during a run: SIGINT acts as Ctrl-Break, SIGTERM and SIGHUP end the run;
// and a watchdog that ends it from outside when its own thread does not answer.
#pragma once

#include <chrono>
#include <csignal>
#include <functional>
#include <optional>
#include <thread>

namespace hosts {

// Exit status of a run that SIGTERM ended, as a shell reports a process it killed (128 + 15);
// SIGHUP gives 128 + 1.
constexpr int kTerminatedStatus = 143;
constexpr int kHangUpStatus = 129;
// A Ctrl-Break (SIGINT) ends the intro with 255.
constexpr int kBreakStatus = 255;

// While one exists, SIGINT, SIGTERM and SIGHUP only raise flags that the run polls, and SIGPIPE and
// SIGXFSZ are ignored (a write to a closed pipe, or past the file-size limit, fails with EPIPE or
// EFBIG, which the writer says, instead of ending the process). The previous handlers come back
// when it goes.
//
// A watchdog thread makes sure no state of the program ignores them: a run that has not noticed
// SIGTERM or SIGHUP within half a second (a frame that never ends, a write that blocks), or has not
// ended within 0.9 s, is ended from the watchdog: the emergency finishers run (see
// EmergencyFinish), then the process exits with the signal's status. A SIGINT that the run has
// not taken as a Ctrl-Break within half a second ends it the same way with status 255; one it has
// taken is left to the intro (a scene then ends with its 0.9 s fade), but no longer than 1.5 s:
// the writers that could keep the run waiting (a video's) hurry within that (TimeLeftToEnd).
class StopSignals {
  public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

  private:
    void Watch();

    struct sigaction previousInt_ {};
    struct sigaction previousTerm_ {};
    struct sigaction previousHup_ {};
    struct sigaction previousPipe_ {};
    struct sigaction previousFileSize_ {};
    int wake_[2] = {-1, -1};  // the handler writes the signal's number here
    std::thread watchdog_;
};

// True once for every SIGINT received since the last call.
bool TakeInterrupt();
// True from the first SIGTERM or SIGHUP on, until the next StopSignals is made.
bool Terminated();
// The exit status for the signal that ended the run (kTerminatedStatus or kHangUpStatus).
int TerminatedStatus();
// True once any SIGINT came, taken or not, until the next StopSignals is made.
bool Interrupted();
// Once the run has been asked to end (a SIGTERM or a SIGHUP came, or a Ctrl-Break was taken), the
// time it has left before the watchdog ends it from outside (none left: zero); nullopt until
// then. Writers that wait (the video's encoder) hurry then, so that their files are complete in
// time. It does not count as noticing a SIGTERM (Terminated does).
std::optional<std::chrono::milliseconds> TimeLeftToEnd();

// A thread the run gave up on and left running (a video writer stuck in a call, or one that could
// not complete its file in time) may still be using what the exit handlers tear down, the video
// module's and the libraries' own: once one is, the program ends without them (EndProgram).
void NoteThreadLeftRunning();
// `status`, when no thread was left running; otherwise the standard streams are flushed and the
// process ends at once with it.
int EndProgram(int status);

// While one exists, the watchdog runs `finish` before it ends a run that does not answer, on its
// own thread, while the run's thread may be anywhere: it must only complete what is safe to
// complete (take its locks with try_lock) and never wait for the run. A finisher that blocks
// anyway does not keep the process alive: the process ends a moment later regardless.
class EmergencyFinish {
  public:
    explicit EmergencyFinish(std::function<void()> finish);
    ~EmergencyFinish();
    EmergencyFinish(const EmergencyFinish&) = delete;
    EmergencyFinish& operator=(const EmergencyFinish&) = delete;

  private:
    std::function<void()> finish_;
};

}  // namespace hosts
