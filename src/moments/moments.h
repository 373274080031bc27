// The intro's moments as its trace shows them: where each scene's tune starts, when scene one's
// captions appear, where a tune stops, the goodbye's text screen and the end. One reader of the
// trace for everything outside the intro that follows its story: the automatic keys and the
// page's timeline marks.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/trace.h"

namespace moments {

// What a moment is. The numbers are the page's too (web/tables.js).
enum class MomentKind : int {
    kGraphics = 0,  // the graphics screen is set: the scenes begin
    kTune = 1,      // a tune starts: a scene begins (`a`: which tune, 0 scene one's)
    kCaptions = 2,  // scene one's captions: the first is shown at the retrace, then one every `a`
                    // retraces, `b` of them while the scene lasts
    kStop = 3,      // a tune stops: its scene ends
    kText = 4,      // a text screen is set: the goodbye
    kEnd = 5,       // the run ends
};
constexpr int kMomentKinds = 6;
// The kind's name as the page's script writes it ("graphics", "tune", ...).
const char* KindName(MomentKind kind);

struct Moment {
    MomentKind kind = MomentKind::kGraphics;
    std::uint64_t retrace = 0;
    int a = 0;
    int b = 0;
};

// How long each scene shows all it has when nobody presses a key, in frames counted from the last
// event of its set-up (its tune, its palette, reading its files: a scene's frames trace nothing).
// Scene one until its last caption ("Press key", wiped in from frame 3200 over 40 frames) has stood
// as long as the intro lets it: the caption event after it (frame 3300) wipes the caption rows
// black, so a key pressed then ends the frames with frame 3299 (the frame loop runs until the key
// waiting after a frame's retrace), and the caption fades out as it goes. Scene two until it has
// flown its path once.
extern const std::uint64_t kSceneOneFrames;
extern const std::uint64_t kSceneTwoFrames;

// Follows one machine's run through its events.
class MomentReader {
  public:
    // The moments `event` makes (none, one, or two: scene one's tune starts its captions too),
    // valid until the next call.
    std::span<const Moment> Read(const platform::TraceEvent& event);

  private:
    int tunes_ = 0;  // tunes started so far
    std::array<Moment, 2> made_{};
};

}  // namespace moments
