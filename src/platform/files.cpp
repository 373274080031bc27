// The file service: one folder, names matched without regard to case, read-only, DOS error codes.
#include "platform/files.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "platform/file_system.h"
#include "platform/machine.h"

namespace platform {

namespace {

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool LeavesFolder(std::string_view name) {
    return name.empty() || name == "." || name == ".." ||
           name.find_first_of(std::string_view("/\\:\0", 4)) != std::string_view::npos;
}

std::FILE* StreamOf(const File& file) {
    FileSystem& files = Machine::Current().files;
    if (file.handle < 0 || file.handle >= FileSystem::kMaxOpenFiles) return nullptr;
    return files.streams[static_cast<std::size_t>(file.handle)];
}

std::uint64_t& PositionOf(const File& file) {
    return Machine::Current().files.positions[static_cast<std::size_t>(file.handle)];
}

}  // namespace

FileSystem::~FileSystem() {
    for (std::FILE* stream : streams) {
        if (stream != nullptr) std::fclose(stream);
    }
}

int FileSystem::OpenCount() const {
    return static_cast<int>(
        std::count_if(streams.begin(), streams.end(), [](std::FILE* s) { return s != nullptr; }));
}

std::filesystem::path FileSystem::Resolve(std::string_view name) const {
    if (LeavesFolder(name)) return {};
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (SameName(it->path().filename().string(), name)) return it->path();
    }
    return {};
}

std::uint16_t Reset(File& file, std::string_view name, std::uint32_t recordSize) {
    Machine& m = Machine::Current();
    if (file.IsOpen()) Close(file);
    const std::filesystem::path path = m.files.Resolve(name);
    if (path.empty()) return kFileNotFound;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return kAccessDenied;
    const auto slot = std::find(m.files.streams.begin(), m.files.streams.end(), nullptr);
    if (slot == m.files.streams.end()) return kTooManyOpenFiles;
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    if (stream == nullptr) return kAccessDenied;
    *slot = stream;
    m.files.positions[static_cast<std::size_t>(slot - m.files.streams.begin())] = 0;
    file.handle = static_cast<int>(slot - m.files.streams.begin());
    file.recordSize = recordSize == 0 ? 1 : recordSize;
    ++m.files.opened;
    return kIoOk;
}

std::uint16_t BlockRead(File& file, void* buffer, std::uint32_t count, std::uint32_t* delivered) {
    if (delivered != nullptr) *delivered = 0;
    std::FILE* stream = StreamOf(file);
    if (stream == nullptr) return kFileNotOpen;
    std::uint64_t& position = PositionOf(file);
    const std::size_t records = std::fread(buffer, file.recordSize, count, stream);
    position += std::uint64_t{records} * file.recordSize;
    // A partial last record is not delivered: the position stays behind the last whole one.
    if (records < count) std::fseek(stream, static_cast<long>(position), SEEK_SET);
    if (delivered != nullptr) {
        *delivered = static_cast<std::uint32_t>(records);
        return kIoOk;
    }
    return records == count ? kIoOk : kReadPastEnd;
}

std::uint16_t Seek(File& file, std::uint32_t record) {
    std::FILE* stream = StreamOf(file);
    if (stream == nullptr) return kFileNotOpen;
    const std::uint64_t offset = std::uint64_t{record} * file.recordSize;
    if (std::fseek(stream, static_cast<long>(offset), SEEK_SET) != 0) return kReadPastEnd;
    PositionOf(file) = offset;
    return kIoOk;
}

std::uint16_t Close(File& file) {
    std::FILE* stream = StreamOf(file);
    if (stream == nullptr) return kFileNotOpen;
    std::fclose(stream);
    Machine::Current().files.streams[static_cast<std::size_t>(file.handle)] = nullptr;
    file.handle = -1;
    return kIoOk;
}

}  // namespace platform
