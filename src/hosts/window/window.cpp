// The window's run loop: the machine's screen in an SDL2 window on the real clock, the keys that
// reach it and the ones the window keeps (full screen, screenshots), and its sound.
#include "hosts/window/window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "hosts/capture/screenshot.h"
#include "hosts/picture_fit.h"
#include "hosts/signals.h"
#include "hosts/window/input.h"
#include "hosts/window/keymap.h"
#include "hosts/window/present.h"
#include "hosts/window/x11.h"

namespace hosts {

namespace {

// A machine that falls this far behind the real clock (a stall, a suspended laptop) picks up
// from the present instead of racing to catch up.
constexpr std::chrono::milliseconds kMaxLag{100};
// Room for the title bar and the frame when the default size is fitted to the desktop.
constexpr int kDecorationHeight = 48;
// Events are pumped when the display has input; a full pump this often all the same catches
// anything a check missed (input that arrived between the check and the present's write).
constexpr std::chrono::milliseconds kFullPumpInterval{250};
// Keys typed between two retraces that the window keeps for the next; more are dropped (the
// BIOS's buffer holds 15 anyway).
constexpr std::size_t kPendingKeys = 64;
// Ctrl+F2 and Ctrl+F3 seek back and forward this far (DOSBox leaves both keys free).
constexpr std::uint64_t kSeekRetraces = 5 * platform::kRetraceRateMilliHz / 1000;
// While a seek replays the run the window answers its events this often, and says in its title
// where it goes once the replay has taken this long.
constexpr std::chrono::milliseconds kReplayTurn{20};
constexpr std::chrono::milliseconds kSeekingTitleAfter{250};
// Alt+Up and Alt+Down change the speaker's volume by this much.
constexpr int kVolumeStepPercent = 10;
// In ASCII: SDL's X11 title drops a non-ASCII one from _NET_WM_NAME outside a UTF-8 locale.
constexpr const char* kTitle = "zuv-intro";

}  // namespace

SDL_Point WindowSize(int scale, Aspect aspect, const SDL_Rect& usable) {
    const int baseWidth = platform::kScreenWidth;
    const int baseHeight =
        aspect == Aspect::FourThree ? baseWidth * 3 / 4 : platform::kScreenHeight;
    if (scale <= 0) {
        scale = 2;
        while (baseWidth * (scale + 1) <= usable.w &&
               baseHeight * (scale + 1) <= usable.h - kDecorationHeight) {
            ++scale;
        }
    }
    return SDL_Point{baseWidth * scale, baseHeight * scale};
}

WindowFrontend::WindowFrontend(const Options& options) : options_(options) {}

WindowFrontend::~WindowFrontend() {
    CloseSound();
    presenter_.reset();
    if (window_ != nullptr) DestroyWindow(window_);
}

bool WindowFrontend::Open(std::string& error) {
    SDL_Rect usable{0, 0, 1024, 768};
    SDL_GetDisplayUsableBounds(0, &usable);
    const SDL_Point size = WindowSize(options_.scale, options_.aspect, usable);
    const auto create = [&] {
        return SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.x,
                                size.y, SDL_WINDOW_RESIZABLE);
    };
    window_ = create();
    if (window_ == nullptr) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    presenter_ = MakePresenter(window_, create, options_.aspect, error);
    if (!presenter_) return false;
    input_ = std::make_unique<DisplayInput>(window_);
    SDL_SetWindowMinimumSize(window_, platform::kScreenWidth, platform::kScreenHeight);
    WatchX11Window(window_);
    if (options_.fullscreen) ToggleFullscreen();
    return true;
}

void WindowFrontend::ToggleFullscreen() {
    if (HasWindowManager(window_)) {
        const bool on = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
        SDL_SetWindowFullscreen(window_, on ? 0U : Uint32{SDL_WINDOW_FULLSCREEN_DESKTOP});
    } else if (!bareFullscreen_) {
        // On a bare X server nobody acts on a full-screen request (SDL would only believe the
        // window had grown): the window covers the display itself, without its border.
        SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
        SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
        SDL_Rect display{0, 0, windowed_.w, windowed_.h};
        SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(window_), 0), &display);
        SDL_SetWindowBordered(window_, SDL_FALSE);
        SDL_SetWindowPosition(window_, display.x, display.y);
        SDL_SetWindowSize(window_, display.w, display.h);
        bareFullscreen_ = true;
    } else {
        SDL_SetWindowBordered(window_, SDL_TRUE);
        SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
        SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
        bareFullscreen_ = false;
    }
    presenter_->Invalidate();
}

void WindowFrontend::Started(Session& session, platform::Machine& machine) {
    session_ = &session;
    machine_ = &machine;
    anchor_ = Clock::now();
    anchorUs_ = machine.clock.NowUs();
    Show(machine.vga, 0, true);
}

void WindowFrontend::Ended(platform::Machine& machine, RunEnd end) {
    ended_ = true;  // no machine time any more: nothing to pause, step or seek
    replayBegan_ = {};
    seekingShown_ = false;
    std::uint64_t first = shown_.Retrace();
    if (session_ != nullptr && session_->SoughtPastEnd()) {
        // The seek lands on the end screen, the retrace after the last.
        first = machine.clock.Retraces() + 1;
        endNote_ = "ended at " + WhenText(machine.clock.Retraces()) + ", before " +
                   WhenText(*session_->SoughtPastEnd());
    }
    ShowTitle();
    if (options_.exitWhenDone || end != RunEnd::kProgram || Terminated() || Interrupted()) return;
    const Clock::time_point start = Clock::now();
    for (;;) {
        if (TakeInterrupt() || Terminated()) return;
        const auto elapsedUs = static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count());
        const std::uint64_t retrace =
            first + elapsedUs * platform::kRetraceRateMilliHz / 1'000'000'000ULL;
        Show(machine.vga, retrace, true);
        // Nothing moves but the cursor, which blinks every 8 retraces: wake for that.
        const std::uint64_t blink = (retrace / 8 + 1) * 8;
        const auto next = start + std::chrono::microseconds(platform::RetraceTimeUs(blink - first));
        const auto waitMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now());
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, static_cast<int>(std::clamp<std::int64_t>(
                                             waitMs.count() + 1, 1, 200))) == 0) {
            continue;
        }
        do {
            if (event.type == SDL_QUIT || X11WindowGone(&event) ||
                (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
                return;
            }
            if (event.type == SDL_WINDOWEVENT) presenter_->Invalidate();
            if (event.type == SDL_KEYDOWN && !HostKey(event.key) &&
                (MapKey(event.key.keysym.scancode, event.key.keysym.mod) ||
                 IsCtrlBreak(event.key.keysym.scancode, event.key.keysym.mod))) {
                return;
            }
        } while (SDL_PollEvent(&event));
    }
}

WindowFrontend::Clock::time_point WindowFrontend::RealMoment(std::uint64_t machineUs) const {
    return anchor_ + std::chrono::microseconds(static_cast<std::int64_t>(machineUs) -
                                               static_cast<std::int64_t>(anchorUs_));
}

bool WindowFrontend::Pass(std::uint64_t fromUs, std::uint64_t toUs) {
    if (closed_) return false;
    // The span's sound is rendered now, on the machine's thread (the levels the intro reads move
    // with it exactly as in a replay), and played the latency later.
    if (session_ != nullptr) {
        sound_.Follow(session_->LatencyFrames());
        sound_.Push(session_->RenderSound(fromUs, toUs));
    }
    const Clock::time_point target = RealMoment(toUs);
    const Clock::time_point now = Clock::now();
    if (now > target + kMaxLag) {
        anchor_ = now;
        anchorUs_ = toUs;
    } else if (target > now) {
        if (!input_) {
            std::this_thread::sleep_until(target);
            return true;
        }
        // Keys that come while the machine waits are taken from the display at once, and reach
        // the keyboard at the next retrace (at most 14 ms later), where a replay presses them too.
        while (input_->SleepUntil(target)) {
            if (!PumpEvents()) return false;
        }
    }
    return true;
}

bool WindowFrontend::DeliverInput(std::vector<platform::NamedKey>& keys) {
    const bool open = PumpEvents() && !closed_;
    keys.insert(keys.end(), pending_.begin(), pending_.end());
    pending_.clear();
    return open;
}

void WindowFrontend::ShowScreen(const platform::VgaAdapter& vga, std::uint64_t number) {
    // Behind the real clock already (the next retrace is due): show the next one instead.
    const bool behind = Clock::now() > RealMoment(platform::RetraceTimeUs(number + 1));
    Show(vga, number, !behind || paused_);
    if (paused_) WaitWhilePaused(vga, number);
}

void WindowFrontend::SetPaused(bool paused) {
    if (paused == paused_) return;
    paused_ = paused;
    step_ = false;
    ShowTitle();
    sound_.Pause(paused);
}

void WindowFrontend::ShowTitle() {
    std::string title = kTitle;
    if (seekingShown_ && session_ != nullptr) {
        title += " - seeking " + WhenText(session_->SeekTarget());
    }
    if (!endNote_.empty()) title += " - " + endNote_;
    if (paused_) title += " - paused";
    if (muted_) {
        title += " - muted";
    } else if (volumePercent_ != 100) {
        title += " - volume " + std::to_string(volumePercent_) + "%";
    }
    SDL_SetWindowTitle(window_, title.c_str());
}

void WindowFrontend::WaitWhilePaused(const platform::VgaAdapter& vga, std::uint64_t number) {
    // Only a signal ends the pause from outside: the run must answer it.
    const bool interrupted = Interrupted();
    while (paused_ && !step_ && !closed_ && !session_->SeekPending() && !Terminated() &&
           Interrupted() == interrupted) {
        // Asleep until the display has input, as between retraces (SDL's own wait would wake
        // the window through the display server, which fails once another client destroyed it).
        const Clock::time_point until = Clock::now() + std::chrono::milliseconds(50);
        if (input_) {
            input_->SleepUntil(until);
        } else {
            std::this_thread::sleep_until(until);
        }
        lastPump_ = {};  // a full pump
        if (!PumpEvents()) {
            closed_ = true;  // the window may be gone: nothing more is drawn
            return;
        }
        // Keys typed while paused never reach the intro.
        pending_.clear();
        Show(vga, number, true);  // redrawn after a resize or full screen
    }
    if (Terminated() || Interrupted() != interrupted) SetPaused(false);
    step_ = false;
    // Machine time goes on from here on the real clock.
    anchor_ = Clock::now();
    anchorUs_ = platform::RetraceTimeUs(number);
}

std::uint64_t WindowFrontend::UnpacedFrameEnd(std::uint64_t nowUs) {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - anchor_).count();
    return std::max(nowUs,
                    anchorUs_ + static_cast<std::uint64_t>(std::max<std::int64_t>(elapsed, 0)));
}

bool WindowFrontend::PumpEvents() {
    if (X11WindowGone()) return false;  // destroyed from outside: as if it had been closed
    // A full pump now and then all the same: SDL also keeps the screensaver away from there.
    const Clock::time_point now = Clock::now();
    if (input_ && !input_->MayBeWaiting(now) && now - lastPump_ < kFullPumpInterval) return true;
    lastPump_ = now;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
            case SDL_QUIT:
                return false;
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_CLOSE) return false;
                presenter_->Invalidate();
                break;
            case SDL_SYSWMEVENT:
                if (X11WindowGone(&event)) return false;
                break;
            case SDL_RENDER_TARGETS_RESET:
            case SDL_RENDER_DEVICE_RESET:
                presenter_->Invalidate();
                break;
            case SDL_KEYDOWN: {
                if (HostKey(event.key)) break;
                const SDL_Keysym& keysym = event.key.keysym;
                if (pending_.size() >= kPendingKeys) break;
                if (IsCtrlBreak(keysym.scancode, keysym.mod)) {
                    if (event.key.repeat == 0) pending_.push_back(platform::NamedKey{{}, true});
                } else if (const auto key = MapKey(keysym.scancode, keysym.mod)) {
                    pending_.push_back(platform::NamedKey{*key, false});
                }
                break;
            }
            default:
                break;
        }
    }
    return true;
}

bool WindowFrontend::HostKey(const SDL_KeyboardEvent& key) {
    const SDL_Scancode code = key.keysym.scancode;
    const Uint16 mod = key.keysym.mod;
    const bool fullscreen =
        (code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER) && (mod & KMOD_ALT) != 0;
    const bool ctrl = (mod & KMOD_CTRL) != 0 && (mod & KMOD_ALT) == 0;
    const bool screenshot = code == SDL_SCANCODE_F5 && ctrl;
    const bool pause = code == SDL_SCANCODE_PAUSE && (mod & KMOD_ALT) != 0;
    const bool step = paused_ && code == SDL_SCANCODE_PERIOD && (mod & (KMOD_CTRL | KMOD_ALT)) == 0;
    const bool back = code == SDL_SCANCODE_F2 && ctrl;
    const bool forward = code == SDL_SCANCODE_F3 && ctrl;
    const bool alt = (mod & KMOD_ALT) != 0 && (mod & KMOD_CTRL) == 0;
    const bool louder = code == SDL_SCANCODE_UP && alt;
    const bool softer = code == SDL_SCANCODE_DOWN && alt;
    const bool mute = code == SDL_SCANCODE_M && alt;
    if (louder || softer || mute) {
        if (mute && key.repeat != 0) return true;
        if (mute) {
            muted_ = !muted_;
        } else {
            volumePercent_ = std::clamp(
                volumePercent_ + (louder ? kVolumeStepPercent : -kVolumeStepPercent), 0, 100);
            muted_ = false;
        }
        sound_.SetVolume(volumePercent_);
        sound_.SetMuted(muted_);
        ShowTitle();
        return true;
    }
    if (!fullscreen && !screenshot && !pause && !step && !back && !forward) return false;
    if (ended_ && !fullscreen && !screenshot) return true;
    if (key.repeat != 0 && !step && !back && !forward) return true;
    if (fullscreen) {
        ToggleFullscreen();
    } else if (screenshot) {
        Screenshot();
    } else if (pause) {
        SetPaused(!paused_);
    } else if (step) {
        step_ = true;
    } else if (session_ != nullptr && machine_ != nullptr) {
        // From the moment shown, or from the one a seek is on its way to.
        const std::uint64_t now = session_->Seeking() ? session_->SeekTarget() : shown_.Retrace();
        session_->Seek(back ? now - std::min(now, kSeekRetraces) : now + kSeekRetraces);
    }
    return true;
}

void WindowFrontend::Show(const platform::VgaAdapter& adapter, std::uint64_t number, bool present) {
    const ScreenDamage& damage = shown_.Update(adapter, number);
    if (damage.any && !present) presenter_->Invalidate();
    if (present && (damage.any || presenter_->NeedsRedraw())) {
        presenter_->Draw(shown_.Image(), damage);
    }
}

ScreenshotNames FreeScreenshotNames(const std::filesystem::path& folder, std::uint64_t retrace) {
    char stem[40];
    std::snprintf(stem, sizeof stem, "zuv-%06llu", static_cast<unsigned long long>(retrace));
    for (int n = 1;; ++n) {
        const std::string name = n == 1 ? stem : std::string(stem) + "-" + std::to_string(n);
        ScreenshotNames names{folder / (name + ".png"), folder / (name + "-4x3.png")};
        std::error_code code;
        if (!std::filesystem::exists(names.raw, code) &&
            !std::filesystem::exists(names.fourThree, code)) {
            return names;
        }
    }
}

void WindowFrontend::Screenshot() {
    if (!shown_.HasScreen()) return;
    const ScreenshotNames names = FreeScreenshotNames(".", shown_.Retrace());
    const std::string raw = names.raw.filename().string();
    const std::string wide = names.fourThree.filename().string();
    std::string error;
    if (WriteScreenshots(shown_.Image(), raw, wide, error)) {
        std::fprintf(stderr, "zuv-intro: saved %s and %s\n", raw.c_str(), wide.c_str());
    } else {
        std::fprintf(stderr, "zuv-intro: no screenshot: %s\n", error.c_str());
    }
}

std::uint64_t WindowFrontend::OpenSound() {
    // Muted, nothing is played: the sound is rendered all the same (the levels move), and the
    // latency is 0 as without a device.
    if (options_.mute) return 0;
    return sound_.Open();
}

void WindowFrontend::CloseSound() {
    sound_.Close();
}

void WindowFrontend::Resumed(Session& /*session*/, platform::Machine& machine,
                             std::uint64_t /*retrace*/, std::span<const std::int16_t> primer) {
    anchor_ = Clock::now();
    anchorUs_ = machine.clock.NowUs();
    sound_.Prime(primer);
    replayBegan_ = {};
    if (seekingShown_) {
        seekingShown_ = false;
        ShowTitle();
    }
}

bool WindowFrontend::Replaying(std::uint64_t /*number*/) {
    if (closed_) return false;
    const Clock::time_point now = Clock::now();
    if (replayBegan_ == Clock::time_point{}) {
        replayBegan_ = now;
        replayTurn_ = now;
    }
    if (now - replayTurn_ < kReplayTurn) return true;
    replayTurn_ = now;
    if (!seekingShown_ && now - replayBegan_ >= kSeekingTitleAfter) {
        seekingShown_ = true;
        ShowTitle();
    }
    if (!PumpEvents()) {
        closed_ = true;
        return false;
    }
    // Keys typed while the run is on its way elsewhere never reach the intro.
    pending_.clear();
    // A redraw after a resize or full screen: the screen shown before the seek.
    if (shown_.HasScreen() && presenter_->NeedsRedraw())
        presenter_->Draw(shown_.Image(), ScreenDamage{});
    return true;
}

// ---------------------------------------------------------------------------------------------

std::optional<int> RunInWindow(const Options& options, const std::string& dataFolder) {
    // Our own handlers make SIGINT Ctrl-Break and SIGTERM an end; SDL's would turn both into a
    // quit event. The surface path wants X11's own shared-memory images, not an OpenGL context.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Keys are read as physical keys, never as composed text: Xlib need not parse the locale's
    // table of compose sequences when SDL opens its input method (a third of the start-up time).
    // A table the user names is still read.
#ifndef _WIN32
    setenv("XCOMPOSEFILE", "/dev/null", 0);
#endif
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "zuv-intro: no window (%s); running headless\n", SDL_GetError());
        return std::nullopt;
    }
    // Where the display named cannot be reached SDL settles for a driver that shows nothing.
    const char* name = SDL_GetCurrentVideoDriver();
    const std::string_view driver = name != nullptr ? name : "";
    if (!EnvironmentSet("SDL_VIDEODRIVER") && (driver == "offscreen" || driver == "dummy")) {
        std::fprintf(stderr, "zuv-intro: the display cannot be opened; running headless\n");
        SDL_Quit();
        return std::nullopt;
    }
    std::optional<int> status;
    {
        WindowFrontend frontend(options);
        std::string error;
        if (!frontend.Open(error)) {
            std::fprintf(stderr, "zuv-intro: %s; running headless\n", error.c_str());
        } else {
            Session session(options, dataFolder, true);
            status = session.Run(frontend);
        }
    }
    SDL_Quit();
    return status;
}

}  // namespace hosts
