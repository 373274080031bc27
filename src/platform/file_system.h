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

    int OpenCount() const;
    // Finds the file whose name matches without regard to case; a name that would leave the folder
    // (a separator, "..", a drive) or is empty is not found. Returns an empty path when not found.
    std::filesystem::path Resolve(std::string_view name) const;
};

}  // namespace platform
