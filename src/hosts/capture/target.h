// Opening the files a run writes (videos, PNGs, the sound, the trace): one way, with the same
// protections for each; what a target's path leads to, and which outputs name one file. A saved
// run, written whole at the end, is renamed into place instead (SavedRunTarget).
#pragma once

#include <sys/stat.h>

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

// The folder that holds the last name of `path`, as the kernel looks it up ("." for a bare name).
std::string FolderOf(const std::string& path);

// What a target's path leads to once its final symbolic links are followed, every one of them
// as the kernel's protected_symlinks rule would follow it (see ResolveTarget).
struct ResolvedTarget {
    // What to open: the last name of the chain, which is not a link (or does not exist yet); or,
    // with `followLast`, the last link, which the kernel resolves by itself (/proc/self/fd/1
    // names an open file, a pipe or a deleted file, not a path).
    std::string path;
    bool followLast = false;
    bool exists = false;
    struct stat info {};  // what the path leads to, when it exists
};

// Follows the final links of `path`: the link it names, the link that one's text names, and so
// on (the links among its folders are followed as the kernel follows them, unchecked, as the
// kernel's rule does). A link in a folder that is sticky and writable by all (/tmp) is followed
// only when it is this user's or the folder owner's: another user's link there could point at
// this user's files. False, with the cause in `why`, when a link may not be followed, there are
// more than 40, or one cannot be read.
bool ResolveTarget(const std::string& path, ResolvedTarget& target, std::string& why);

// Opens `path` for writing: created (0666 less the umask) or emptied, close-on-exec. Refused,
// with the cause in `why`:
// - when another program holds it open for writing the same way (an exclusive flock on a file
//   held for the run, taken before anything is emptied or written, and kept until the
//   descriptor is closed): two runs recording one file would make one unreadable file of both;
// - when a final link on the way may not be followed (ResolveTarget);
// - when `use.seeks` and it is a named pipe or a socket. Otherwise a pipe is written as the
//   stream it is (the open waits for a reader, as a shell's redirection does).
// The descriptor, or -1.
int OpenTarget(const std::string& path, std::string& why, TargetUse use = {});

// OpenTarget for a writer that streams through stdio (the sound, the trace): the stream, or null
// with "cannot write PATH: CAUSE" in `error`.
std::FILE* OpenTargetStream(const std::string& path, const char* mode, std::string& error,
                            TargetUse use = {});

// Which file a run's output lands in, to find two outputs that would write one file: the real
// path (every link followed; for a name that does not exist yet, its folder's real path and the
// name), and the device and inode of what exists (hard links, /dev/stdout).
struct TargetIdentity {
    std::string path;  // empty when no path names it (an open file under /proc/self/fd)
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    mode_t mode = 0;
};
// False when the path cannot be followed (the open will say why).
bool IdentifyTarget(const std::string& path, TargetIdentity& identity);
bool SameTarget(const TargetIdentity& a, const TargetIdentity& b);

// What went wrong writing a file, from errno's `code` or in words: "cannot write PATH: CAUSE",
// the path as Printable shows it.
std::string CannotWrite(const std::string& path, int code);
std::string CannotWrite(const std::string& path, std::string_view cause);

}  // namespace hosts
