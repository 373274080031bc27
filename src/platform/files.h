// Read-only files of the intro's current directory, with DOS error codes.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

// DOS and runtime error numbers the file service reports.
enum IoError : std::uint16_t {
    kIoOk = 0,
    kFileNotFound = 2,
    kTooManyOpenFiles = 4,
    kAccessDenied = 5,
    kReadPastEnd = 100,
    kFileNotOpen = 103,
};

// A file variable as the intro's language knows it: closed until Reset opens it; reads count in
// records.
struct File {
    int handle = -1;
    std::uint32_t recordSize = 128;
    bool IsOpen() const { return handle >= 0; }
};

// Reading the disk takes machine time, as on a 1990s PC's hard disk without a cache: finding a
// file's data (the head's seek and the platter's turn) and then every byte at about 500 KB/s. A
// file's time passes when it is closed: every file is opened, read and closed within one operation.
constexpr std::uint64_t kDiskAccessUs = 12'000;
constexpr std::uint64_t kDiskUsPerByte = 2;

// The file services the intro calls; each returns an IoError.
std::uint16_t Reset(File& file, std::string_view name, std::uint32_t recordSize);
// Reads `count` records. With `delivered` the read never fails for being short and reports how many
// whole records arrived; without it a short read fails with 100.
std::uint16_t BlockRead(File& file, void* buffer, std::uint32_t count, std::uint32_t* delivered);
std::uint16_t Seek(File& file, std::uint32_t record);
std::uint16_t Close(File& file);

}  // namespace platform
