// The headless host: a virtual clock, scripted keys, and recording of screens, sound and events.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/options.h"
#include "hosts/recorder.h"
#include "hosts/screen.h"
#include "hosts/script.h"
#include "hosts/trace_file.h"
#include "platform/host.h"
#include "platform/machine.h"

namespace hosts {

class HeadlessHost : public platform::Host {
  public:
    explicit HeadlessHost(const Options& options);

    // Opens the recording and trace files; false with a message in `error` when one cannot be made.
    bool Start(std::string& error);
    void Attach(platform::Machine* machine) { machine_ = machine; }
    // Closes the recording; returns false when something could not be written.
    bool Finish(int status, std::string& error);

    void TimePassed(std::uint64_t fromUs, std::uint64_t toUs) override;
    void Retrace(std::uint64_t number) override;
    std::uint64_t UnpacedFrame(std::uint64_t nowUs) override;
    void ConsoleBytes(std::string_view bytes) override;
    void OpenAudio(platform::AudioSource* source) override;
    void CloseAudio() override;
    void Trace(const platform::TraceEvent& event) override;

    std::uint64_t Ticks() const { return ticks_; }

  private:
    void Tick();
    void Show();

    Options options_;
    platform::Machine* machine_ = nullptr;
    platform::AudioSource* audio_ = nullptr;
    std::uint64_t ticks_ = 0;  // retraces passed, plus unpaced frames (which take no time)
    std::uint64_t maxTicks_ = 0;
    KeyScript script_;
    Recorder recorder_;
    TraceFile trace_;
    IndexedImage image_;
    std::vector<std::int16_t> samples_;
};

}  // namespace hosts
