// A host for tests: machine time on a virtual clock, keys at chosen retraces, everything recorded.
#include "support/test_host.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "capture/capture.h"
#include "intro/run_intro.h"
#include "platform/process.h"

namespace testing_support {

// Implements the recording host, the temporary data folder and the rig that tests run the intro
// on, with helpers for files and shell commands. Rig wires a TestHost, a machine and a music
// player together; the host's callbacks then play back what the test scheduled and keep what they
// are told. Schedules are looked up by the host's own retrace count, so they must be set before
// that retrace comes.
void TestHost::TimePassed(std::uint64_t fromUs, std::uint64_t toUs) {
    if (audio == nullptr) return;
    // Subtracts two running totals instead of converting the span, so the cut-off fractions do not
    // add up over many calls: 0 to 14268 us gives 684 frames, 14268 to 28536 us gives 1369 - 684 =
    // 685.
    const std::uint64_t frames = toUs * 48000 / 1'000'000 - fromUs * 48000 / 1'000'000;
    if (frames == 0) return;
    std::vector<std::int16_t> buffer(frames * 2);
    audio->Render(buffer.data(), frames);
    renderedFrames += frames;
    if (keepSound) sound.insert(sound.end(), buffer.begin(), buffer.end());
}

void TestHost::Retrace(std::uint64_t /*number*/) {
    ++retraces;
    if (retraces > maxRetraces) throw std::runtime_error("test run did not end");
    // The count was raised first, so retraces start at 1 and a key scheduled for 0 is not pressed.
    // Keys of one retrace go in the order they were added.
    const auto range = keys.equal_range(retraces);
    for (auto it = range.first; it != range.second; ++it) machine->keyboard.Press(it->second);
    for (const std::uint64_t at : breaks) {
        if (at == retraces) machine->keyboard.PressCtrlBreak();
    }
    if (onRetrace) onRetrace(retraces);
}

std::uint64_t TestHost::UnpacedFrame(std::uint64_t nowUs) {
    ++unpacedFrames;
    // Unpaced frames count as retraces too, so schedules and the limit hold there as well; the 0
    // is ignored.
    Retrace(0);
    return nowUs;
}

void TestHost::WaitingForKey() {}

void TestHost::Trace(const platform::TraceEvent& event) {
    events.push_back(RecordedEvent{std::string(hosts::TraceKind(event)), hosts::TraceFields(event),
                                   event.retrace});
}

std::vector<RecordedEvent> TestHost::EventsOf(std::string_view kind) const {
    std::vector<RecordedEvent> out;
    for (const RecordedEvent& e : events) {
        if (e.kind == kind) out.push_back(e);
    }
    return out;
}

DataFolder::DataFolder() {
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("zuv-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // Process ids come round again, so an earlier process may have left a folder of this name.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

DataFolder::~DataFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor, which
    // would end the program.
    std::error_code error;
    std::filesystem::remove_all(path_, error);
}

void DataFolder::Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

void DataFolder::Remove(const std::string& name) const {
    std::filesystem::remove(path_ / name);
}

// Replaces files of the same name, so a test that damages or removes one must do so after this
// call.
void DataFolder::CopyBuiltData() const {
    for (const auto& entry : std::filesystem::directory_iterator(ZUV_DATA_DIR)) {
        if (entry.path().extension() == ".zuv") {
            std::filesystem::copy_file(entry.path(), path_ / entry.path().filename(),
                                       std::filesystem::copy_options::overwrite_existing);
        }
    }
}

Rig::Rig(const std::filesystem::path& folder, std::uint32_t heap, std::uint32_t seed, bool paced) {
    platform::MachineOptions options;
    options.dataFolder = folder.string();
    options.heapBytes = heap;
    options.seed = seed;
    options.paced = paced;
    machine = std::make_unique<platform::Machine>(host, options);
    host.machine = machine.get();
    player = std::make_unique<music_driver::MusicDriver>(host);
    machine->gates = player.get();
    intro::ResetProgramState();
}

Rig::~Rig() {
    player->Shutdown();
    if (machine) machine->gates = nullptr;  // the player goes before the machine
}

int Rig::Run(const std::function<void()>& body) {
    try {
        body();
    } catch (const platform::ProcessEnd& end) {
        // Other exceptions pass through, such as the one Retrace throws at its limit.
        return end.status;
    }
    return -1;
}

int Rig::RunIntro() {
    return Run([] { intro::RunIntro(); });
}

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
}

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string CommandOutput(const std::string& command) {
    std::string text;
    // The exit status is dropped: a command that fails still returns whatever it printed.
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
        ::pclose(pipe);
    }
    return text;
}

std::string FindOnPath(std::string_view program) {
    const char* variable = std::getenv("PATH");
    const std::string_view path = variable != nullptr ? variable : "/bin:/usr/bin";
    std::size_t start = 0;
    while (start <= path.size()) {
        // With no colon left, min turns npos into the end, so start becomes size + 1 and the loop
        // stops. An empty part is the current folder: "/a::/b" tries /a, . and /b.
        const std::size_t colon = std::min(path.find(':', start), path.size());
        std::string folder(path.substr(start, colon - start));
        start = colon + 1;
        if (folder.empty()) folder = ".";
        const std::string candidate = folder + "/" + std::string(program);
        struct stat info {};
        // Folders can carry the execute bit too, so access alone would accept one.
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

}  // namespace testing_support
