// The --trace file: one JSON object per line for every platform event.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "platform/trace.h"
#include "system/signals.h"

namespace hosts {

// The event's name in the trace ("driver", "wait", "console", "halt", "key_read", "mode",
// "dac_bios", "dac_block").
std::string_view TraceKind(const platform::TraceEvent& event);
// The event's fields as JSON object members without braces, e.g. "\"mode\":19" (may be empty).
std::string TraceFields(const platform::TraceEvent& event);
// The whole line: {"retrace":N,"event":KIND,FIELDS}.
std::string TraceLine(const platform::TraceEvent& event);

class TraceFile {
  public:
    TraceFile() = default;
    ~TraceFile();
    TraceFile(const TraceFile&) = delete;
    TraceFile& operator=(const TraceFile&) = delete;

    // Opens the file (see OpenTarget); false with a message when it cannot.
    bool Open(const std::string& path, std::string& error);
    void Write(const platform::TraceEvent& event);
    // False when something could not be written: then Failure says what.
    bool Close();
    // The first write that failed ("cannot write PATH: CAUSE"); empty while none has.
    const std::string& Failure() const { return failure_; }

  private:
    void Fail();
    std::FILE* file_ = nullptr;
    std::string path_;
    std::string failure_;
    std::optional<EmergencyFinish> finish_;  // the lines so far, if the run is cut off
};

}  // namespace hosts
