// Opening the files a run writes (videos, PNGs, the sound, the trace): one way, with the same
// protections for each. A saved run, written whole at the end, is renamed into place instead
// (WriteFileSafely).
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace hosts {

// How a writer uses its file.
struct TargetUse {
    // It goes back in the file (a video muxer does): a pipe or a socket is refused.
    bool seeks = false;
    // It holds the file for the whole run (a video, the sound, the trace), and so locks it; a
    // PNG, written at once, does not.
    bool held = true;
};

// Opens `path` for writing: created (0666 less the umask) or emptied, close-on-exec. Refused,
// with the cause in `why`:
// - when another program holds it open for writing the same way (an exclusive flock on a file
//   held for the run, taken before anything is emptied or written, and kept until the
//   descriptor is closed): two runs recording one file would make one unreadable file of both;
// - when it is a final symbolic link that the kernel's protected_symlinks rule would not follow:
//   in a folder that is sticky and writable by all (/tmp), a link owned neither by this user
//   nor by the folder's owner (another user's link could point at this user's files);
// - when `use.seeks` and it is a named pipe or a socket. Otherwise a pipe is written as the
//   stream it is (the open waits for a reader, as a shell's redirection does).
// The descriptor, or -1.
int OpenTarget(const std::string& path, std::string& why, TargetUse use = {});

// OpenTarget for a writer that streams through stdio (the sound, the trace): the stream, or null
// with "cannot write PATH: CAUSE" in `error`.
std::FILE* OpenTargetStream(const std::string& path, const char* mode, std::string& error,
                            TargetUse use = {});

// What went wrong writing a file, from errno's `code` or in words: "cannot write PATH: CAUSE",
// the path as Printable shows it.
std::string CannotWrite(const std::string& path, int code);
std::string CannotWrite(const std::string& path, std::string_view cause);

}  // namespace hosts
