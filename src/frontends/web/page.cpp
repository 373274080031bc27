// The page's frontend: machine time on the page's clock with the waits given back to the browser,
// the screen drawn at the browser's frames, the sound to the page's speaker, the page's keys; and
// the functions the page's script calls.
#include "frontends/web/page.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "capture/capture.h"
#include "frontends/web/page_tables.h"
#include "platform/machine.h"
#include "screen/picture_fit.h"
#include "session/key_script.h"
#include "session/run.h"

// What the page's script provides (src/frontends/web/page_library.js).
extern "C" {
// Returns when the page starts the run (a click or a key); the browser runs meanwhile.
void zuv_page_wait_start();
// Returns at the browser's frame nearest page time `untilMs` (performance.now()); the browser runs
// meanwhile.
void zuv_page_wait_frame(double untilMs);
// The screen changed: the page draws it at its next frame (zuv_page_draw).
void zuv_page_screen_changed();
// Sound for the speaker: `frames` stereo frames, the first of them the machine's frame number
// `firstFrame`, to be heard at page time `heardMs` (performance.now()).
void zuv_page_sound(const std::int16_t* stereo, int frames, double firstFrame, double heardMs);
// Frames between the speaker's being given a frame and its being heard (-1: no speaker).
int zuv_page_speaker_latency_frames();
// The run has ended with `status`.
void zuv_page_ended(int status);
// Returns when the page resumes a paused run; the browser runs meanwhile.
void zuv_page_wait_resume();
// Gives the browser a turn (its events, its frames) and returns at once after it.
void zuv_page_yield();
// A seek has landed on `retrace`: the screen of that retrace is drawn next.
void zuv_page_seeked(double retrace);
// A seek replays the run: it has come to retrace `retrace` on its way to `target`.
void zuv_page_replaying(double retrace, double target);
// The intro ended at retrace `retrace` on the way to a seek's `target`: the run stands at its end.
void zuv_page_seek_ended(double retrace, double target);
// One of the intro's moments for the page's timeline and its spoken captions: its kind
// (moments::MomentKind), its retrace, two numbers and its text of `length` bytes (moments::Moment);
// `replayed`: a seek's replay came to it, unseen.
void zuv_page_moment(int kind, double retrace, int a, int b, const char* text, int length,
                     int replayed);
}

namespace hosts {

namespace {

// Behind the page's clock by more than this (a hidden tab, a busy page): machine time goes on
// from now instead of racing to catch up. Less than the window's 100 ms: the speaker is given the
// sound about 55 ms before it must play it (kSoundLeadFrames less a batch), and a machine that
// picks up from now makes the speaker pause, where one that catches up comes too late to be heard.
constexpr double kMaxLagMs = 50.0;
constexpr double kRetraceMs = 1'000'000.0 / static_cast<double>(platform::kRetraceRateMilliHz);
// The browser has its turn at least this often, also when the machine does not wait (--unpaced,
// catching up).
constexpr double kMaxBusyMs = 16.0;
// The speaker is given the sound this long before it is to be heard, beyond its own latency:
// room for a page thread late by a few frames, and for the sound going out in batches.
constexpr std::uint64_t kSoundLeadFrames = 4096;  // 85 ms
// The sound goes to the speaker in batches of at least this many frames: about 23 a second,
// not one per wait.
constexpr std::size_t kBatchFrames = 2048;
// Keys the page may send between two looks of the machine; more are dropped.
constexpr std::size_t kPendingKeys = 64;

// The run on this page (one program instance runs one), and what it shows.
PageScreen pageScreen;
PageIdle pageIdle;
PageFrontend* liveFrontend = nullptr;
// The live run's saved form as it ended (empty before), for the page's link and its seeks after
// the end.
std::string endedRun;

// A live run in the saved form --save-keys writes, as the page links to it: its seed, its sound
// latency and its keys: every key pressed so far, then the script's keys still to come.
std::string SavedRunText(const Session& session) {
    SavedRun run = session.Saved();
    if (session.options().keyMode == KeyMode::Script) {
        for (const ScriptedKey& key : session.options().keys) {
            if (key.retrace > session.Retraces()) run.keys.push_back(key);
        }
    }
    return FormatSavedRun(run);
}

}  // namespace

PageFrontend::PageFrontend(PageScreen& screen, PageIdle& idle) : screen_(screen), idle_(idle) {}

double PageFrontend::PageMs(std::uint64_t us) const {
    return anchorMs_ + (static_cast<double>(us) - static_cast<double>(anchorUs_)) / 1000.0;
}

void PageFrontend::Started(Session& session, platform::Machine& machine) {
    session_ = &session;
    machine_ = &machine;
    if (screen_.Update(machine.vga, 0)) zuv_page_screen_changed();
    idle_.vga = machine.vga;
    idle_.firstRetrace = 0;
    zuv_page_wait_start();
    idle_.vga.reset();
    keys_.clear();  // the key that started the run is not the intro's
    anchorMs_ = emscripten_get_now();
    anchorUs_ = machine.clock.NowUs();
    lastTurnMs_ = anchorMs_;
}

void PageFrontend::Sleep(double ms) {
    // Both unwind the program to the browser's event loop (Asyncify). A wait for time resumes it
    // in the browser's frame nearest the machine's moment, the same one that draws what it
    // changed: one wake-up a frame, not a timer per retrace and a frame besides. A turn given
    // while busy resumes it from a timer at once.
    if (ms > 0) {
        zuv_page_wait_frame(emscripten_get_now() + ms);
    } else {
        emscripten_sleep(0);
    }
    lastTurnMs_ = emscripten_get_now();
}

void PageFrontend::HoldWhilePaused() {
    if (!paused_ || stopped_) return;
    const double from = emscripten_get_now();
    while (paused_ && !stopped_ && !seekAsked_) zuv_page_wait_resume();
    // The page's clock moved on while the machine's stood still: machine time goes on from the
    // moment it stopped, as far ahead of (or behind) the page's clock as it was then.
    const double now = emscripten_get_now();
    anchorMs_ += now - from;
    lastTurnMs_ = now;
}

bool PageFrontend::Pass(std::uint64_t fromUs, std::uint64_t toUs,
                        std::span<const std::int16_t> sound) {
    if (session_ != nullptr) {
        // The span's sound, made now (the levels move with it), is played a fixed latency later.
        if (!sound.empty() && speaker_ && session_->SoundOpen()) {
            if (batch_.empty()) batchFirst_ = platform::AudioFrameAt(fromUs);
            batch_.insert(batch_.end(), sound.begin(), sound.end());
            if (batch_.size() >= kBatchFrames * 2) SendSound();
        }
    }
    HoldWhilePaused();
    if (stopped_) return false;
    // A seek asked for goes at once: the moment left need not be waited for.
    if (seekAsked_) return true;
    const double target = PageMs(toUs);
    const double now = emscripten_get_now();
    if (now > target + kMaxLagMs) {
        // The sound not yet sent goes out on the new clock too: it is heard after a pause.
        anchorMs_ = now;
        anchorUs_ = toUs;
    }
    // One sleep per retrace at most: a wait that ends between two retraces (the intro's delays,
    // the disk) sleeps only when the machine is a whole retrace ahead of the page's clock.
    const bool retrace =
        machine_ != nullptr && toUs == platform::RetraceTimeUs(machine_->clock.Retraces() + 1);
    const double ahead = PageMs(toUs) - now;
    if (ahead >= (retrace ? 1.0 : kRetraceMs)) {
        Sleep(ahead);
    } else if (now - lastTurnMs_ > kMaxBusyMs) {
        Sleep(0);
    }
    HoldWhilePaused();
    return !stopped_;
}

std::uint64_t PageFrontend::UnpacedFrameEnd(std::uint64_t nowUs) {
    const double elapsedUs = (emscripten_get_now() - anchorMs_) * 1000.0;
    return std::max(nowUs, anchorUs_ + static_cast<std::uint64_t>(std::max(elapsedUs, 0.0)));
}

void PageFrontend::Key(std::string_view code, const platform::KeyModifiers& modifiers,
                       bool repeat) {
    if (keys_.size() < kPendingKeys) keys_.push_back({std::string(code), modifiers, repeat});
}

bool PageFrontend::DeliverInput(std::vector<platform::NamedKey>& keys) {
    for (const PendingKey& key : keys_) {
        if (platform::IsCtrlBreak(key.code, key.modifiers)) {
            if (!key.repeat) keys.push_back(platform::NamedKey{{}, true});
        } else if (const auto bios = platform::BiosKey(key.code, key.modifiers)) {
            keys.push_back(platform::NamedKey{*bios, false});
        }
    }
    keys_.clear();
    return !stopped_;
}

bool PageFrontend::ShowScreen(const platform::VgaAdapter& vga, std::uint64_t number) {
    if (screen_.Update(vga, number)) zuv_page_screen_changed();
    return true;
}

std::uint64_t PageFrontend::OpenSpeaker() {
    const int device = zuv_page_speaker_latency_frames();
    speaker_ = device >= 0;
    latencyFrames_ = speaker_ ? kSoundLeadFrames + static_cast<std::uint64_t>(device) : 0;
    // The session has the music driver publish its levels as late as its sound is heard (the bars
    // move with what the speaker plays), and a recording's sound start where it is heard.
    return latencyFrames_;
}

void PageFrontend::CloseSpeaker() {
    SendSound();
}

void PageFrontend::SendSound() {
    if (batch_.empty()) return;
    const double firstUs = static_cast<double>(batchFirst_) * 1e6 / platform::kAudioRateHz;
    const double heardMs = PageMs(0) + firstUs / 1000.0 +
                           static_cast<double>(latencyFrames_) * 1000.0 / platform::kAudioRateHz;
    zuv_page_sound(batch_.data(), static_cast<int>(batch_.size() / 2),
                   static_cast<double>(batchFirst_), heardMs);
    batch_.clear();
}

bool PageFrontend::Seek(std::uint64_t retrace) {
    if (session_ == nullptr || !session_->Seek(retrace)) return false;
    seekAsked_ = true;
    return true;
}

bool PageFrontend::Replaying(std::uint64_t number) {
    // The replay runs as fast as it can, and the page still answers: its clicks, a drag of the
    // timeline or any other seek, which takes this one's place, Stop; and hears how far it is.
    if (emscripten_get_now() - lastTurnMs_ >= kMaxBusyMs) {
        if (session_ != nullptr) {
            zuv_page_replaying(static_cast<double>(number),
                               static_cast<double>(session_->seeking().Target()));
        }
        zuv_page_yield();
        lastTurnMs_ = emscripten_get_now();
    }
    return !stopped_;
}

void PageFrontend::Landed(platform::Machine& machine, const Landing& landing) {
    // A seek back made a new machine.
    machine_ = &machine;
    seekAsked_ = false;
    keys_.clear();  // typed while the run was elsewhere
    // What was made for the speaker before the seek is of another moment (the page dropped what
    // the speaker held when it asked). The speaker goes on with the replay's last sound, the
    // latency's frames before the target, which the bars at the target follow: handed over now
    // with the lead every frame has, the machine's clock set so that those frames count as made
    // now. The target's screen stays that long, then the run goes on with its sound in step.
    batch_.clear();
    const std::uint64_t nowUs = machine.clock.NowUs();
    const std::size_t primerFrames = speaker_ ? landing.primer.size() / 2 : 0;
    const double now = emscripten_get_now();
    anchorUs_ = nowUs;
    anchorMs_ = now + static_cast<double>(primerFrames) * 1000.0 / platform::kAudioRateHz;
    lastTurnMs_ = now;
    if (primerFrames > 0) {
        batchFirst_ = platform::AudioFrameAt(nowUs) - primerFrames;
        batch_.assign(landing.primer.begin(), landing.primer.end());
        SendSound();
    }
    zuv_page_seeked(static_cast<double>(landing.retrace));
}

namespace {

// A moment to the page (`replayed`: came to unseen, while a seek replays the run).
void SendMoment(const moments::Moment& moment, bool replayed) {
    zuv_page_moment(static_cast<int>(moment.kind), static_cast<double>(moment.retrace), moment.a,
                    moment.b, moment.text.data(), static_cast<int>(moment.text.size()),
                    replayed ? 1 : 0);
}

}  // namespace

void PageFrontend::Reached(const moments::Moment& moment) {
    SendMoment(moment, session_ != nullptr && session_->seeking().Replaying());
}

void PageFrontend::Ended(platform::Machine& machine, RunEnd /*end*/) {
    if (session_ != nullptr) endedRun = SavedRunText(*session_);
    if (session_ != nullptr && session_->seeking().PassedEnd()) {
        zuv_page_seek_ended(static_cast<double>(machine.clock.Retraces()),
                            static_cast<double>(*session_->seeking().PassedEnd()));
    }
    session_ = nullptr;  // nothing more to seek
    // The screen as the run left it (back at DOS's prompt when the intro ended by itself), until
    // the page runs it again.
    const std::uint64_t next = machine.clock.Retraces() + 1;
    if (screen_.Update(machine.vga, next)) zuv_page_screen_changed();
    idle_.vga = machine.vga;
    idle_.firstRetrace = next;
}

void PageHeadlessFrontend::Started(Session& session, platform::Machine& /*machine*/) {
    session_ = &session;
}

bool PageHeadlessFrontend::Pass(std::uint64_t /*fromUs*/, std::uint64_t /*toUs*/,
                                std::span<const std::int16_t> /*sound*/) {
    const double now = emscripten_get_now();
    if (lastTurnMs_ < 0) {
        lastTurnMs_ = now;
    } else if (now - lastTurnMs_ >= kMaxBusyMs) {
        zuv_page_yield();
        lastTurnMs_ = emscripten_get_now();
    }
    return true;
}

void PageHeadlessFrontend::Reached(const moments::Moment& moment) {
    SendMoment(moment, false);
}

std::uint64_t PageHeadlessFrontend::UnpacedFrameEnd(std::uint64_t nowUs) {
    return nowUs + (session_ != nullptr ? session_->options().frameUs : 0);
}

void PageHeadlessFrontend::Ended(platform::Machine& machine, RunEnd /*end*/) {
    idle_.vga = machine.vga;
    idle_.firstRetrace = machine.clock.Retraces() + 1;
}

int RunPageProgram(const std::vector<std::string>& args) {
    // The page's videos are encoded by the browser.
    UseVideoEncoders(&MakePageEncoders);
    PageHeadlessFrontend headless(pageIdle);
    ProgramHost host;
    host.dataFolder = kPageDataFolder;
    host.live = [](const Options& options, const std::string& dataFolder) {
        Session session(options, dataFolder, true);
        PageFrontend frontend(pageScreen, pageIdle);
        liveFrontend = &frontend;
        const int status = session.Run(frontend);
        liveFrontend = nullptr;
        return std::optional<int>(status);
    };
    host.headless = &headless;
    const int status = RunProgram(args, host);
    zuv_page_ended(status);
    return status;
}

}  // namespace hosts

// --- What the page's script calls (web/zuv.js) ---

extern "C" {

// A key went down: its KeyboardEvent.code, its modifiers (hosts::kModifierBits) and whether it
// repeats.
EMSCRIPTEN_KEEPALIVE void zuv_page_key(const char* code, int modifiers, int repeat) {
    if (code == nullptr || hosts::liveFrontend == nullptr) return;
    hosts::liveFrontend->Key(code, hosts::ModifiersOfBits(modifiers), repeat != 0);
}

// Ends the live run at its next wait (status 255).
EMSCRIPTEN_KEEPALIVE void zuv_page_stop() {
    if (hosts::liveFrontend != nullptr) hosts::liveFrontend->Stop();
}

// Holds the live run's machine time at its next wait (1) or lets it go on (0).
EMSCRIPTEN_KEEPALIVE void zuv_page_pause(int on) {
    if (hosts::liveFrontend != nullptr) hosts::liveFrontend->Pause(on != 0);
}

// Asks the live run to go to retrace `retrace` (at least 1): 1 when it will (zuv_page_seeked
// says when it has landed, zuv_page_seek_ended when the run ends first), 0 where it cannot (no
// run, recorded, traced, unpaced, ended, past the last moment).
EMSCRIPTEN_KEEPALIVE int zuv_page_seek(double retrace) {
    if (hosts::liveFrontend == nullptr || !(retrace >= 0) ||
        retrace > static_cast<double>(hosts::kLastMoment)) {
        return 0;
    }
    return hosts::liveFrontend->Seek(static_cast<std::uint64_t>(retrace)) ? 1 : 0;
}

// Why `text` names no moment a run can go to, as the moment `what` (a link's "t=", "a seek to"):
// not one, or past the last; null when it names one.
EMSCRIPTEN_KEEPALIVE const char* zuv_page_moment_error(const char* what, const char* text) {
    static std::string error;
    if (what == nullptr || text == nullptr) return nullptr;
    error.clear();
    if (hosts::ParseMoment(what, text, &error)) return nullptr;
    return error.c_str();
}

// The live run's saved form, as the page links to it (SavedRunText): as it stands, or as it ended.
// Null before it has begun.
EMSCRIPTEN_KEEPALIVE const char* zuv_page_saved_run() {
    static std::string text;
    const hosts::Session* session =
        hosts::liveFrontend != nullptr ? hosts::liveFrontend->session() : nullptr;
    if (session != nullptr) {
        text = hosts::SavedRunText(*session);
    } else if (!hosts::endedRun.empty()) {
        text = hosts::endedRun;
    } else {
        return nullptr;
    }
    return text.c_str();
}

// Draws what changed into the canvas's picture of `width` x `height`: null when nothing did,
// else five numbers: the picture's address and the rectangle that changed (x, y, w, h).
EMSCRIPTEN_KEEPALIVE const std::int32_t* zuv_page_draw(int width, int height) {
    static std::int32_t result[5];
    const hosts::Rect changed = hosts::pageScreen.Draw(width, height);
    if (changed.w <= 0 || changed.h <= 0) return nullptr;
    result[0] =
        static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(hosts::pageScreen.Pixels()));
    result[1] = changed.x;
    result[2] = changed.y;
    result[3] = changed.w;
    result[4] = changed.h;
    return result;
}

// While no machine time passes (before the start, after the end): the idle screen `retraces`
// retraces after it was first shown (its cursor blinks).
EMSCRIPTEN_KEEPALIVE void zuv_page_show_idle(double retraces) {
    const hosts::PageIdle& idle = hosts::pageIdle;
    if (!idle.vga || retraces < 0) return;
    if (hosts::pageScreen.Update(*idle.vga,
                                 idle.firstRetrace + static_cast<std::uint64_t>(retraces))) {
        zuv_page_screen_changed();
    }
}

// The screen shown last: its retrace, and its size (320x200 in mode 13h, 720x400 in text mode).
EMSCRIPTEN_KEEPALIVE double zuv_page_shown_retrace() {
    return static_cast<double>(hosts::pageScreen.ShownRetrace());
}
EMSCRIPTEN_KEEPALIVE int zuv_page_shown_width() {
    return hosts::pageScreen.Shown().width;
}
EMSCRIPTEN_KEEPALIVE int zuv_page_shown_height() {
    return hosts::pageScreen.Shown().height;
}

// The screen shown last as the window's Ctrl+F5 saves it: the raw indexed PNG at `raw` and the
// 1600x1200 4:3 picture at `fourThree` (files of the program's memory). 0 when there is no screen
// or a file could not be written.
EMSCRIPTEN_KEEPALIVE int zuv_page_screenshot(const char* raw, const char* fourThree) {
    if (raw == nullptr || fourThree == nullptr || !hosts::pageScreen.HasScreen()) return 0;
    const hosts::IndexedImage& shown = hosts::pageScreen.Shown();
    std::string error;
    const bool written = hosts::WriteScreenshots(shown, raw, fourThree, error);
    if (!written) std::fprintf(stderr, "zuv-intro: no screenshot: %s\n", error.c_str());
    return written ? 1 : 0;
}

}  // extern "C"
