// A host for tests: machine time on a virtual clock, keys at chosen retraces, everything recorded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "music_driver/music_driver.h"
#include "platform/host.h"
#include "platform/machine.h"

namespace testing_support {

struct RecordedEvent {
    std::string kind;
    std::string fields;
    std::uint64_t retrace = 0;
};

class TestHost : public platform::Host {
  public:
    void TimePassed(std::uint64_t fromUs, std::uint64_t toUs) override;
    void Retrace(std::uint64_t number) override;
    std::uint64_t UnpacedFrame(std::uint64_t nowUs) override;
    void WaitingForKey() override;
    void ConsoleBytes(std::string_view bytes) override { console += bytes; }
    void OpenAudio(platform::AudioSource* source) override {
        audio = source;
        ++audioOpened;
    }
    void CloseAudio() override {
        audio = nullptr;
        ++audioClosed;
    }
    void Trace(const platform::TraceEvent& event) override;

    // Presses a key when retrace `retrace` has passed.
    void PressAt(std::uint64_t retrace, platform::Key key) { keys.emplace(retrace, key); }
    void CtrlBreakAt(std::uint64_t retrace) { breaks.push_back(retrace); }
    std::vector<RecordedEvent> EventsOf(std::string_view kind) const;
    std::size_t Count(std::string_view kind) const { return EventsOf(kind).size(); }

    platform::Machine* machine = nullptr;
    platform::AudioSource* audio = nullptr;
    int audioOpened = 0;
    int audioClosed = 0;
    std::string console;
    std::vector<RecordedEvent> events;
    std::multimap<std::uint64_t, platform::Key> keys;
    std::vector<std::uint64_t> breaks;
    std::uint64_t retraces = 0;
    std::uint64_t unpacedFrames = 0;
    std::uint64_t renderedFrames = 0;       // audio frames pulled from `audio`
    std::uint64_t maxRetraces = 2'000'000;  // a test that never ends fails instead of hanging
    std::function<void(std::uint64_t)> onRetrace;  // runs at every retrace, after the keys
    std::vector<std::int16_t> sound;               // what `audio` rendered, when keepSound
    bool keepSound = false;
};

// A temporary data folder with files written by the test.
class DataFolder {
  public:
    DataFolder();
    ~DataFolder();
    DataFolder(const DataFolder&) = delete;
    DataFolder& operator=(const DataFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    void Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const;
    void Remove(const std::string& name) const;
    // Copies the built data files (all seven) into the folder.
    void CopyBuiltData() const;

  private:
    std::filesystem::path path_;
};

// A machine switched on under a test host with a data folder.
struct Rig {
    explicit Rig(const std::filesystem::path& folder, std::uint32_t heap = 256000,
                 std::uint32_t seed = 1234, bool paced = true);
    ~Rig();
    TestHost host;
    std::unique_ptr<platform::Machine> machine;
    std::unique_ptr<music_driver::MusicDriver> player;
    // Runs the intro to its end; returns the exit status.
    int RunIntro();
    // Runs `body` as the intro's code, catching the process end; returns the status, or -1 when
    // `body` returned without ending the process.
    int Run(const std::function<void()>& body);
};

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path);
// The whole file as text (empty when it cannot be read).
std::string ReadText(const std::filesystem::path& path);

// Runs a shell command (tests drive xvfb-run, xdotool, ffprobe this way) and returns its standard
// output; empty when it cannot be started.
std::string CommandOutput(const std::string& command);

// The program `program` as a shell would find it on PATH; empty when there is none.
std::string FindOnPath(std::string_view program);

}  // namespace testing_support
