// The --trace file: one JSON object per line for every platform event.
#include "hosts/trace_file.h"

#include <cerrno>
#include <cstring>

namespace hosts {

// Close's result is dropped here, so only an explicit Close beforehand reports a failed write.
TraceFile::~TraceFile() {
    Close();
}

bool TraceFile::Open(const std::string& path, std::string& error) {
    file_ = std::fopen(path.c_str(), "w");
    if (file_ == nullptr) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void TraceFile::Write(const platform::TraceEvent& event) {
    if (file_ == nullptr) return;
    // The fields go in verbatim, so they must already be JSON members: retrace 7, kind k and
    // fields "a":1 give {"retrace":7,"event":"k","a":1}.
    std::fprintf(file_, "{\"retrace\":%llu,\"event\":\"%.*s\"%s%.*s}\n",
                 static_cast<unsigned long long>(event.retrace),
                 static_cast<int>(event.kind.size()), event.kind.data(),
                 event.fields.empty() ? "" : ",", static_cast<int>(event.fields.size()),
                 event.fields.data());
}

bool TraceFile::Close() {
    if (file_ == nullptr) return true;
    // The error flag must be read before fclose ends the stream; fclose flushes what is still
    // buffered, so it can fail too.
    const bool ok = std::ferror(file_) == 0;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    return ok && closed;
}

}  // namespace hosts
