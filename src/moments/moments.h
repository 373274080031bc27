// The intro's moments as its trace shows them: where each scene's tune starts, when scene one's
// captions appear and what each says, where a tune stops, the goodbye's text screen and its lines,
// and the end. One reader of the trace for everything outside the intro that follows its story:
// the automatic keys, the page's timeline marks and its spoken captions.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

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
    kCaption = 6,   // a caption's wipe begins at the retrace: `a` its slot (1-33), `text` its words
    kLine = 7,      // text is written to the text screen (`text`, without its line end)
};
constexpr int kMomentKinds = 8;
// The kind's name as the page's script writes it ("graphics", "tune", ...).
const char* KindName(MomentKind kind);

struct Moment {
    MomentKind kind = MomentKind::kGraphics;
    std::uint64_t retrace = 0;
    int a = 0;
    int b = 0;
    std::string_view text;  // a caption's words, a line's text (valid as long as the span is)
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

// Follows one machine's run through its events and its retraces.
class MomentReader {
  public:
    // `paced`: each of the scenes' frames is a retrace (not --unpaced), so that scene one's
    // captions fall on known retraces. Unpaced, its frames do not show in the trace or the
    // retraces, and no caption moments are made.
    explicit MomentReader(bool paced = true) : paced_(paced) {}

    // The moments `event` makes (none, one, or two: scene one's tune starts its captions too),
    // valid until the next call.
    std::span<const Moment> Read(const platform::TraceEvent& event);
    // The moments retrace `number` brings (a caption whose wipe begins with its screen; blank
    // slots and the numbers past the table, which draw nothing, make none), valid until the next
    // call. Asked at every retrace, before the trace events of the frame after it.
    std::span<const Moment> Retrace(std::uint64_t number);

  private:
    bool paced_ = true;
    int tunes_ = 0;                   // tunes started so far
    bool textScreen_ = true;          // the text screen is set (the DOS prompt the run starts at)
    bool captioning_ = false;         // scene one's frames run: its captions come
    std::uint64_t firstCaption_ = 0;  // the retrace that shows the first caption's wipe begin
    std::array<Moment, 2> made_{};
};

}  // namespace moments
