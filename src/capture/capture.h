// What a run writes, behind one front: its recording (a PNG per retrace and the sound, a video, or
// the sound alone), its screenshots, its trace and its saved run, and which of those outputs would
// land in one file. The session hands it screens, sound and events; how the files are made, and
// kept safe from links, pipes and other writers, lies in capture/private/.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/trace.h"
#include "screen/screen.h"
#include "system/signals.h"

namespace hosts {

// What --record makes of its target: a folder of PNGs and audio.wav (a trailing /), or a video.
enum class RecordKind { Folder, Mp4, Webm, Mkv };
// The kind of a --record target, by its trailing / or its extension (in any case); nullopt for
// anything else.
std::optional<RecordKind> RecordKindOf(std::string_view path);

struct Screenshot {
    std::uint64_t retrace = 0;
    std::string path;
    bool fourThree = false;  // the 1600x1200 picture a 4:3 monitor showed, not the raw screen
};

// What a run records, as its options name it.
struct RecordingPlan {
    std::optional<std::string> record;  // DIR/ (PNGs + audio.wav) or FILE.mp4 / .webm / .mkv
    std::optional<std::string> sound;   // FILE.wav: the run's sound alone
    std::vector<Screenshot> screenshots;
    // The first and the last retrace recorded (by `record` and `sound`).
    std::optional<std::uint64_t> clipFrom;
    std::optional<std::uint64_t> clipTo;
};

class RecordingFiles;

// What a run leaves behind: a PNG per retrace and the sound (--record DIR/), a video (--record
// FILE.mp4, .webm or .mkv), the sound (--sound), screenshots at chosen retraces.
class Recorder {
  public:
    explicit Recorder(const RecordingPlan& plan);
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Makes the folder or opens the video file; false with a message when it cannot.
    bool Start(std::string& error);

    // Whether the screen at retrace `number` is wanted (recorded or a screenshot). Retrace 0, the
    // screen the run starts on, is wanted only by a screenshot: recordings start at retrace 1,
    // or at --from (and end at --to).
    bool WantsScreen(std::uint64_t number) const;
    void Screen(const IndexedImage& image, std::uint64_t number);
    // The screenshots asked for that no screen reached (so far).
    std::vector<Screenshot> MissedScreenshots() const;
    // Sound from any thread (not while Start or Finish run), from the run's start on: what
    // plays under the recorded retraces is recorded (retrace n's screen is shown from n - 1's
    // time to its own).
    void Sound(const std::int16_t* stereo, std::size_t frames);
    void Silence(std::size_t frames);
    // How much sound has been given, in frames: the run's sound so far.
    std::uint64_t SoundFrames() const;
    // What failed (a file could not be written, the encoder failed), once, as soon as it has:
    // the run goes on, and what failed is no longer recorded.
    std::optional<std::string> TakeFailure();

    // Completes every file, whatever failed; false when something could not be written, with
    // what (each file and why) in `error` unless TakeFailure has given it.
    bool Finish(std::string& error);

  private:
    std::unique_ptr<RecordingFiles> files_;
};

// A host's own video encoders (a page's WebCodecs and its muxer), for the recorder to hand its
// videos to: what they take, in order; any call may wait for them. Times count from the
// file's start in microseconds as the machine's clock counts them: picture n is shown from
// RetraceTimeUs(n) to RetraceTimeUs(n + 1), 70.086 a second.
class VideoEncoders {
  public:
    virtual ~VideoEncoders() = default;
    // The encoders and the file for `path` of `kind`; false with why.
    virtual bool Open(const std::string& path, RecordKind kind, std::string& error) = 0;
    // Picture `index` (from 0): 1600x1200 in planar Y'CbCr 4:2:0 (BT.709, limited range), the
    // three planes packed one after the other.
    virtual bool Picture(std::span<const std::uint8_t> planes, std::uint64_t index,
                         std::uint64_t timestampUs, std::uint64_t durationUs,
                         std::string& error) = 0;
    // 48 kHz stereo, from sound frame `first` of the file on.
    virtual bool Sound(std::span<const std::int16_t> stereo, std::uint64_t first,
                       std::string& error) = 0;
    // What the encoders hold encoded, and the file completed; false with why.
    virtual bool Close(std::string& error) = 0;
};

// Every video recorded from now on goes to a set of encoders that `make` makes (a page's program
// gives its browser's), pictures made and timed as the program's own files' are; without, the
// program's own writer makes them where the build has one (the video module).
void UseVideoEncoders(std::function<std::unique_ptr<VideoEncoders>()> make);

// `image` as the raw indexed PNG at `raw` and as the 4:3 RGB PNG at `fourThree`, either skipped
// when its name is empty; false with why in `error` when a file cannot be written (the first that
// fails: the next is not tried).
bool WriteScreenshots(const IndexedImage& image, const std::string& raw,
                      const std::string& fourThree, std::string& error);

// The event's name in the trace ("driver", "wait", "console", "halt", "key_read", "mode",
// "dac_bios", "dac_block").
std::string_view TraceKind(const platform::TraceEvent& event);
// The event's fields as JSON object members without braces, e.g. "\"mode\":19" (may be empty).
std::string TraceFields(const platform::TraceEvent& event);
// The whole line: {"retrace":N,"event":KIND,FIELDS}.
std::string TraceLine(const platform::TraceEvent& event);

// The --trace file: one JSON object per line for every platform event.
class TraceFile {
  public:
    TraceFile() = default;
    ~TraceFile();
    TraceFile(const TraceFile&) = delete;
    TraceFile& operator=(const TraceFile&) = delete;

    // Opens the file (see OpenTarget); false with a message when it cannot.
    bool Open(const std::string& path, std::string& error);
    void Write(const platform::TraceEvent& event);
    // False when something could not be written: then Failure says what.
    bool Close();
    // The first write that failed ("cannot write PATH: CAUSE"); empty while none has.
    const std::string& Failure() const { return failure_; }

  private:
    void Fail();
    std::FILE* file_ = nullptr;
    std::string path_;
    std::string failure_;
    std::optional<EmergencyFinish> finish_;  // the lines so far, if the run is cut off
};

// Where --save-keys puts the run. A regular file at the end of the path's links (followed as
// OpenTarget follows them), or a name not taken yet, is replaced whole when the run ends: the
// run goes into a new file beside it, renamed over it, so that saving over the file the run was
// read from, or a run cut off while saving, never leaves half a file. A pipe or a character
// device (a terminal, /dev/stdout, /dev/null) is written into, as a shell's redirection writes
// it: opened as the run starts (a pipe waits for its reader then, as the sound's does). Anything
// else (a folder, a socket, a block device) is refused before the run.
class SavedRunTarget {
  public:
    SavedRunTarget() = default;
    ~SavedRunTarget();
    SavedRunTarget(const SavedRunTarget&) = delete;
    SavedRunTarget& operator=(const SavedRunTarget&) = delete;

    // Looks at what `path` leads to, and opens a pipe or a device. False with "cannot write
    // PATH: CAUSE".
    bool Open(const std::string& path, std::string& error);
    // Writes `text`, once: from the run's end or from the emergency finisher, whichever comes
    // first (a later call writes nothing and is true). `urgent` (the emergency finisher): never
    // waits, a pipe takes what fits. False with a message.
    bool Write(std::string_view text, std::string& error, bool urgent = false);

  private:
    std::string path_;  // as given
    std::string file_;  // the file replaced, when not a stream
    int fd_ = -1;       // the pipe or the device
    std::atomic<bool> claimed_{false};
};

// A file a run is to write, with the option that names it ("--sound out.wav", as a message names
// it).
struct NamedOutput {
    std::string said;
    std::string path;
};

// A recording folder (--record DIR/) and the retraces whose pictures it writes.
struct RecordedFolder {
    NamedOutput folder;
    std::uint64_t from = 1;
    std::uint64_t to = UINT64_MAX;
};

// Two outputs that name one file would destroy each other's bytes (the second open empties what
// the first writes, the saved run's rename replaces the sound); two that name one pipe would
// mix their streams for its reader. A character device (a terminal, /dev/null) keeps nothing:
// several outputs may go into it, as a shell's 2>&1 puts two into one. `outputs` are every file
// a run names; a recording folder's pictures count too, by their names in it (as it will be made)
// and by the files already there that are links to an output, or hard links of one. False with
// the clash in `error`.
bool OutputsApart(const std::vector<NamedOutput>& outputs,
                  const std::optional<RecordedFolder>& recording, std::string& error);

}  // namespace hosts
