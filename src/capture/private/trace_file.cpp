// The --trace file: one JSON object per line for every platform event.
#include <cerrno>
#include <cstring>

#include "capture/capture.h"
#include "capture/private/target.h"

namespace hosts {

namespace {

// Turns platform events into lines of JSON and writes them to a stream. TraceLine joins the
// retrace, the kind from TraceKind and the members from TraceFields; both visit the event's
// variant with one handler per alternative, so an alternative without a handler does not compile.
// TraceFile writes only between Open and Close, keeps its first failure and drops events after it.
template <typename... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};
// Lets Overloaded{...} take its template arguments from the lambdas it is given.
template <typename... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

// A text as a JSON string: quotes and backslashes escaped, bytes outside printable ASCII as \u00XX.
std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte >= 0x7F) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", byte);
            out += buffer;
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

std::string Bool(bool value) {
    return value ? "true" : "false";
}

}  // namespace

// The views are of string literals, so they stay valid after the event is gone.
std::string_view TraceKind(const platform::TraceEvent& event) {
    return std::visit(
        Overloaded{
            [](const platform::DriverCallEvent&) { return std::string_view("driver"); },
            [](const platform::WaitEvent&) { return std::string_view("wait"); },
            [](const platform::ConsoleEvent&) { return std::string_view("console"); },
            [](const platform::HaltEvent&) { return std::string_view("halt"); },
            [](const platform::KeyReadEvent&) { return std::string_view("key_read"); },
            [](const platform::ModeEvent&) { return std::string_view("mode"); },
            [](const platform::DacEntryEvent&) { return std::string_view("dac_bios"); },
            [](const platform::DacBlockEvent&) { return std::string_view("dac_block"); },
        },
        event.what);
}

// Gives the members without braces or a leading comma; TraceLine adds both.
std::string TraceFields(const platform::TraceEvent& event) {
    using std::to_string;
    return std::visit(
        Overloaded{
            [](const platform::DriverCallEvent& e) {
                std::string fields = "\"entry\":" + to_string(e.entry) +
                                     ",\"offset\":" + to_string(e.offset) +
                                     ",\"gate\":" + Bool(e.gate);
                // The name is written for entry 2 alone, so a reader of the trace must not expect
                // it on other driver lines.
                if (e.entry == 2) fields += ",\"name\":" + JsonString(e.name);
                return fields + ",\"carry\":" + Bool(e.carry) + ",\"ax\":" + to_string(e.ax);
            },
            [](const platform::WaitEvent& e) { return "\"ms\":" + to_string(e.ms); },
            [](const platform::ConsoleEvent& e) { return "\"text\":" + JsonString(e.text); },
            [](const platform::HaltEvent& e) { return "\"status\":" + to_string(e.status); },
            [](const platform::KeyReadEvent& e) {
                return "\"character\":" + to_string(e.character);
            },
            [](const platform::ModeEvent& e) { return "\"mode\":" + to_string(e.mode); },
            [](const platform::DacEntryEvent& e) {
                return "\"index\":" + to_string(e.index) + ",\"rgb\":[" + to_string(e.red) + "," +
                       to_string(e.green) + "," + to_string(e.blue) + "]";
            },
            [](const platform::DacBlockEvent& e) {
                return "\"first\":" + to_string(e.first) + ",\"count\":" + to_string(e.count);
            },
        },
        event.what);
}

// A wait of 50 ms at retrace 120 gives {"retrace":120,"event":"wait","ms":50}. The comma before
// the fields is left out when there are none, which keeps the JSON valid.
std::string TraceLine(const platform::TraceEvent& event) {
    const std::string fields = TraceFields(event);
    return "{\"retrace\":" + std::to_string(event.retrace) + ",\"event\":\"" +
           std::string(TraceKind(event)) + "\"" + (fields.empty() ? "" : ",") + fields + "}";
}

// The result of Close is lost here; a caller that needs to know whether the trace was written
// calls Close itself.
TraceFile::~TraceFile() {
    Close();
}

bool TraceFile::Open(const std::string& path, std::string& error) {
    file_ = OpenTargetStream(path, "w", error);
    if (file_ == nullptr) return false;
    path_ = path;
    failure_.clear();
    // Pushes out buffered lines if the run is cut off. It holds its own copy of the stream
    // pointer, so it must be dropped before the stream is closed.
    finish_.emplace([file = file_] { std::fflush(file); });
    return true;
}

void TraceFile::Fail() {
    // Later failures do not replace the first. EIO stands in when errno gives no cause, so
    // failure_ still gets a reason.
    if (failure_.empty()) failure_ = CannotWrite(path_, errno != 0 ? errno : EIO);
}

// Without an open stream, or after a failure, the event is dropped silently; Close tells of the
// failure.
void TraceFile::Write(const platform::TraceEvent& event) {
    if (file_ == nullptr || !failure_.empty()) return;
    const std::string line = TraceLine(event) + "\n";
    if (std::fwrite(line.data(), 1, line.size(), file_) != line.size()) Fail();
}

bool TraceFile::Close() {
    if (file_ == nullptr) return failure_.empty();
    finish_.reset();
    // Buffered lines may fail only now, so both the flush and the close are checked; the stream is
    // closed even if the flush failed.
    if (std::fflush(file_) != 0) Fail();
    if (std::fclose(file_) != 0) Fail();
    // Makes a second Close, such as the destructor's, return the same answer without touching the
    // stream.
    file_ = nullptr;
    return failure_.empty();
}

}  // namespace hosts
