// The machine's side of the file service: the folder that is the intro's current directory, open
// files.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string_view>

namespace platform {

class FileSystem {
  public:
    static constexpr int kMaxOpenFiles = 15;  // DOS's FILES=20 less the five standard handles

    FileSystem() = default;
    ~FileSystem();
    FileSystem(const FileSystem&) = delete;
    FileSystem& operator=(const FileSystem&) = delete;

    std::filesystem::path folder;
    std::array<std::FILE*, kMaxOpenFiles> streams{};
    // Where each stream stands, in bytes: kept here because asking the stream (ftell) is a system
    // call, and the font is read a byte at a time.
    std::array<std::uint64_t, kMaxOpenFiles> positions{};
    std::uint64_t opened = 0;  // how many opens succeeded, for tests
    // Machine time the disk has spent on the files open now, paid when each is closed; none when
    // not `diskTimed` (tests of what a scene does between its reads).
    std::array<std::uint64_t, kMaxOpenFiles> diskUs{};
    bool diskTimed = true;

    int OpenCount() const;
    // Opens the folder's file that `name` stands for, for reading: names match without regard to
    // case (of several that do, the exact one, else the first in byte order); a name that would
    // leave the folder (a separator, "..", a drive) or is empty is not found (2). Symbolic links
    // are followed only while they stay inside the folder; a link that leads out, a directory or
    // anything else that is not a plain file is refused (5). Returns an IoError and, on success,
    // the host's descriptor in `descriptor`.
    std::uint16_t Open(std::string_view name, int& descriptor) const;
};

}  // namespace platform
