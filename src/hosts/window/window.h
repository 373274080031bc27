// The window host: the machine's screen in an SDL2 window on the real clock, its keyboard and its
// sound, as a frontend of the run session.
#pragma once

#include <SDL.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "hosts/options.h"
#include "hosts/screen.h"
#include "hosts/session.h"
#include "hosts/window/sound.h"
#include "platform/machine.h"

namespace hosts {

// The window's size at whole factor `scale` of 320x240 (4:3) or 320x200 (square); `scale` 0
// picks the largest that fits `usable` (the desktop), at least 2.
SDL_Point WindowSize(int scale, Aspect aspect, const SDL_Rect& usable);

// Where Ctrl+F5 saves the screen at `retrace` in `folder`: zuv-NNNNNN.png and its 4:3 picture
// zuv-NNNNNN-4x3.png, or with -2, -3... where an earlier screenshot (this run's or another's) has
// the names already. Nothing is ever overwritten.
struct ScreenshotNames {
    std::filesystem::path raw;
    std::filesystem::path fourThree;
};
ScreenshotNames FreeScreenshotNames(const std::filesystem::path& folder, std::uint64_t retrace);

class Presenter;
class DisplayInput;

class WindowFrontend : public Frontend {
  public:
    explicit WindowFrontend(const Options& options);
    ~WindowFrontend() override;
    WindowFrontend(const WindowFrontend&) = delete;
    WindowFrontend& operator=(const WindowFrontend&) = delete;

    // Opens the window (SDL's video is initialised); false with a message.
    bool Open(std::string& error);

    void Started(Session& session, platform::Machine& machine) override;
    bool Pass(std::uint64_t fromUs, std::uint64_t toUs) override;
    std::uint64_t UnpacedFrameEnd(std::uint64_t nowUs) override;
    bool DeliverInput(std::vector<platform::NamedKey>& keys) override;
    void ShowScreen(const platform::VgaAdapter& vga, std::uint64_t number) override;
    std::uint64_t OpenSound() override;
    void CloseSound() override;
    void Resumed(Session& session, platform::Machine& machine, std::uint64_t retrace,
                 std::span<const std::int16_t> primer) override;
    // While a seek replays the run the window still answers (its close button, its keys: a new
    // seek, Alt+Pause), and a long replay says in the title where it goes.
    bool Replaying(std::uint64_t number) override;
    // Keeps the last screen, under a DOS prompt in text mode, until a key or the close button;
    // not with --exit or when the window, a signal or the retrace limit ended the run. A seek
    // that the run's end came before stands there, said in the title.
    void Ended(platform::Machine& machine, RunEnd end) override;

  private:
    using Clock = std::chrono::steady_clock;

    Clock::time_point RealMoment(std::uint64_t machineUs) const;
    // Handles the window's events (the intro's keys wait in pending_ for the next retrace); false
    // when the window is to close.
    bool PumpEvents();
    bool HostKey(const SDL_KeyboardEvent& key);
    // While paused: machine time stands at retrace `number`; the window answers only its own keys
    // until it is resumed, stepped, seeking or closed.
    void WaitWhilePaused(const platform::VgaAdapter& vga, std::uint64_t number);
    void SetPaused(bool paused);
    void ToggleFullscreen();
    void Show(const platform::VgaAdapter& vga, std::uint64_t number, bool present);
    void Screenshot();

    Options options_;
    Session* session_ = nullptr;
    platform::Machine* machine_ = nullptr;
    SDL_Window* window_ = nullptr;
    std::unique_ptr<Presenter> presenter_;
    std::unique_ptr<DisplayInput> input_;
    std::chrono::steady_clock::time_point lastPump_{};
    bool bareFullscreen_ = false;  // covering the display without a window manager's help
    SDL_Rect windowed_{};          // where the window was before that

    // Machine time `anchorUs_` falls at real moment `anchor_`.
    Clock::time_point anchor_{};
    std::uint64_t anchorUs_ = 0;

    ShownScreen shown_;  // the screen as shown last

    std::vector<platform::NamedKey> pending_;  // typed since the last retrace

    bool paused_ = false;
    bool step_ = false;    // one retrace, then paused again
    bool closed_ = false;  // the window was closed while paused
    bool ended_ = false;   // the run is over (the last screen is kept)
    // The replay of a seek: when it began (Clock's epoch: none), when the window last answered
    // during it, and whether the title says so.
    Clock::time_point replayBegan_{};
    Clock::time_point replayTurn_{};
    bool seekingShown_ = false;
    std::string endNote_;  // said in the title after the end

    // The speaker's volume (Alt+Up, Alt+Down) and mute (Alt+M): what is heard, never the run.
    int volumePercent_ = 100;
    bool muted_ = false;
    // The title: the program's name, and what the viewer has set that is not as it starts.
    void ShowTitle();

    SoundOutput sound_;
};

// Runs the program in a window (see RunProgram); nullopt when SDL cannot open one.
std::optional<int> RunInWindow(const Options& options, const std::string& dataFolder);

}  // namespace hosts
