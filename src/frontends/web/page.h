// The page's frontend: machine time on the page's clock, its waits given back to the browser
// (Asyncify), the screen drawn at the browser's frames, the sound to the page's AudioWorklet, and
// the page's keys to the PC's keyboard.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "capture/capture.h"
#include "frontends/web/page_screen.h"
#include "platform/bios_keys.h"
#include "session/session.h"

namespace hosts {

// What the page shows while no machine time passes: the DOS prompt before the start, the last
// screen after the end. Its text cursor still blinks with the page's clock.
struct PageIdle {
    std::optional<platform::VgaAdapter> vga;
    std::uint64_t firstRetrace = 0;  // the retrace the idle screen stands for at first
};

class PageFrontend : public Frontend {
  public:
    PageFrontend(PageScreen& screen, PageIdle& idle);

    // Shows the DOS prompt and waits for the page to start the run (a click or a key: sound
    // may start only after one); machine time begins then.
    void Started(Session& session, platform::Machine& machine) override;
    // The sound of the span to the speaker, then a sleep on the page's clock until `toUs` (the
    // browser has its turn meanwhile). False when the page has stopped the run.
    bool Pass(std::uint64_t fromUs, std::uint64_t toUs,
              std::span<const std::int16_t> sound) override;
    std::uint64_t UnpacedFrameEnd(std::uint64_t nowUs) override;
    bool DeliverInput(std::vector<platform::NamedKey>& keys) override;
    bool ShowScreen(const platform::VgaAdapter& vga, std::uint64_t number) override;
    std::uint64_t OpenSpeaker() override;
    void CloseSpeaker() override;
    // A seek has landed: the speaker starts again with the replay's last sound, the clock goes on
    // from here, and the page hears of it.
    void Landed(platform::Machine& machine, const Landing& landing) override;
    // While a seek replays the run the browser has its turn every 16 ms of the replay's work.
    bool Replaying(std::uint64_t number) override;
    // The moments the page's timeline marks and its captions say: scenes, captions with their
    // words, the goodbye and its lines, the end (those a seek's replay comes to, as such).
    void Reached(const moments::Moment& moment) override;
    void Ended(platform::Machine& machine, RunEnd end) override;

    // A key went down on the page: its KeyboardEvent.code, the modifiers, whether it repeats.
    void Key(std::string_view code, const platform::KeyModifiers& modifiers, bool repeat);
    // Ends the run at its next wait, as closing the window does (status 255).
    void Stop() { stopped_ = true; }
    // Holds machine time at its next wait until the page resumes it (a hidden tab, Pause): the
    // machine goes on from the same moment, no time skipped and none caught up.
    void Pause(bool on) { paused_ = on; }
    // Asks the session to go to retrace `retrace` (a paused run seeks too, and stays paused
    // there). False where the run cannot seek (it is recorded, traced or unpaced) or has ended.
    bool Seek(std::uint64_t retrace);
    // The run's session once it has begun (null before, and after its end).
    const Session* session() const { return session_; }

  private:
    // Machine time `us` on the page's clock (performance.now(), in ms).
    double PageMs(std::uint64_t us) const;
    void Sleep(double ms);
    void HoldWhilePaused();
    void SendSound();

    PageScreen& screen_;
    PageIdle& idle_;
    Session* session_ = nullptr;
    platform::Machine* machine_ = nullptr;
    bool stopped_ = false;
    bool paused_ = false;
    bool seekAsked_ = false;  // a seek the session is to act on at the next wait

    // Machine time `anchorUs_` falls at page time `anchorMs_`.
    double anchorMs_ = 0;
    std::uint64_t anchorUs_ = 0;
    double lastTurnMs_ = 0;  // when the browser last had its turn

    struct PendingKey {
        std::string code;
        platform::KeyModifiers modifiers;
        bool repeat = false;
    };
    std::vector<PendingKey> keys_;

    bool speaker_ = false;             // the page has a speaker to send the sound to
    std::uint64_t latencyFrames_ = 0;  // from the machine making a frame to its being heard
    std::vector<std::int16_t> batch_;  // sound not yet sent to the speaker
    std::uint64_t batchFirst_ = 0;     // the machine's sample number of its first frame
};

// A headless run on a page: the virtual clock that only the machine's waits move (as the
// program's headless frontend), the browser given its turn every 16 ms of work (the page answers
// during a long run), and the final screen for a page that shows it.
class PageHeadlessFrontend : public Frontend {
  public:
    explicit PageHeadlessFrontend(PageIdle& idle) : idle_(idle) {}
    void Started(Session& session, platform::Machine& machine) override;
    bool Pass(std::uint64_t fromUs, std::uint64_t toUs,
              std::span<const std::int16_t> sound) override;
    // An unpaced frame takes the machine time --frame-us gives it.
    std::uint64_t UnpacedFrameEnd(std::uint64_t nowUs) override;
    // The run's moments, for what the run leaves (zuv.run's `moments`).
    void Reached(const moments::Moment& moment) override;
    void Ended(platform::Machine& machine, RunEnd end) override;

  private:
    PageIdle& idle_;
    Session* session_ = nullptr;
    double lastTurnMs_ = -1;  // when the browser last had its turn (-1: not yet)
};

// The page's video encoders (page_video.cpp), for the recorder (UseVideoEncoders).
std::unique_ptr<VideoEncoders> MakePageEncoders();

// The page's program: the command line's options (`args`), headless with --headless as on the
// command line, otherwise live on the page. Returns the exit status.
int RunPageProgram(const std::vector<std::string>& args);

}  // namespace hosts
