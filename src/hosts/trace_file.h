// The --trace file: one JSON object per line for every platform event.
#pragma once

#include <cstdio>
#include <string>

#include "platform/host.h"

namespace hosts {

class TraceFile {
  public:
    TraceFile() = default;
    ~TraceFile();
    TraceFile(const TraceFile&) = delete;
    TraceFile& operator=(const TraceFile&) = delete;

    bool Open(const std::string& path, std::string& error);
    void Write(const platform::TraceEvent& event);
    // False when something could not be written.
    bool Close();

  private:
    std::FILE* file_ = nullptr;
};

}  // namespace hosts
