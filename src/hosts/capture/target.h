// Opening the files a run writes (videos, PNGs, the sound, the trace, saved keys): one way, with
// the same protections for each.
#pragma once

#include <string>

namespace hosts {

// Opens `path` for writing: created (0666 less the umask) or emptied, close-on-exec. Refused,
// with the cause in `why`:
// - when another program holds it open for writing the same way (an exclusive flock, taken
//   before anything is emptied or written, and held until the descriptor is closed): two runs
//   recording one file would make one unreadable file of both;
// - when it is a final symbolic link that the kernel's protected_symlinks rule would not follow:
//   in a folder that is sticky and writable by all (/tmp), a link owned neither by this user
//   nor by the folder's owner (another user's link could point at this user's files);
// - with `seeks` (a writer that goes back in its file, as a video muxer does), when it is a named
//   pipe or a socket. Without, a pipe is written as the stream it is (the open waits for a
//   reader, as a shell's redirection does).
// Only a regular file is locked and emptied. The descriptor, or -1.
int OpenTarget(const std::string& path, std::string& why, bool seeks = false);

// What went wrong writing a file, from errno's `code`: "cannot write PATH: CAUSE".
std::string CannotWrite(const std::string& path, int code);

}  // namespace hosts
