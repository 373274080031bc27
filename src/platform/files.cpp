// The file service: one folder, names matched without regard to case, read-only, DOS error codes.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_system.h"
#include "platform/machine.h"

namespace platform {

namespace {

// As many links as Linux follows in one name before it gives up on a loop.
constexpr int kMaxLinks = 40;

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

// A host descriptor, closed when it goes out of scope.
class Descriptor {
  public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    explicit operator bool() const { return fd_ >= 0; }
    int Get() const { return fd_; }
    int Release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

// The folder's entry that the intro's `name` stands for, or an empty string. Of several entries
// that differ only in case, the exact one, else the first in byte order: never the host's listing
// order, which differs between file systems and runs.
std::string FindEntry(int folder, std::string_view name) {
    Descriptor listing(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listing) return {};
    DIR* directory = ::fdopendir(listing.Get());
    if (directory == nullptr) return {};
    listing.Release();  // the listing owns it now
    std::string best;
    while (const dirent* entry = ::readdir(directory)) {
        const std::string_view candidate = entry->d_name;
        if (!SameName(candidate, name)) continue;
        if (candidate == name) {
            best = candidate;
            break;
        }
        if (best.empty() || candidate < best) best = candidate;
    }
    ::closedir(directory);
    return best;
}

// Adds the parts of a link's target in front of the parts still to walk.
void PrependParts(std::string_view target, std::deque<std::string>& rest) {
    std::vector<std::string> parts;
    while (!target.empty()) {
        const std::size_t end = std::min(target.find('/'), target.size());
        if (const std::string_view part = target.substr(0, end); !part.empty() && part != ".") {
            parts.emplace_back(part);
        }
        target.remove_prefix(std::min(end + 1, target.size()));
    }
    rest.insert(rest.begin(), parts.begin(), parts.end());
}

// Opens `entry` of the folder, following symbolic links only while they stay inside it: a link's
// target must be relative and its ".." may never climb above the folder, even on a way that comes
// back. Every step names one part relative to a directory we already hold open and never follows a
// link by itself (O_NOFOLLOW): the links are read and walked here, so nothing outside the folder is
// opened, and a part that is switched for a link after we looked at it fails to open instead of
// leading out. The last part is opened without waiting (O_NONBLOCK), so that a named pipe cannot
// hold the run; the caller refuses what is not a plain file.
std::uint16_t OpenInside(int folder, const std::string& entry, Descriptor& opened) {
    std::vector<Descriptor> entered;  // the directories walked into below the folder
    std::deque<std::string> rest = {entry};
    int links = 0;
    while (!rest.empty()) {
        const std::string part = std::move(rest.front());
        rest.pop_front();
        if (part == "..") {
            if (entered.empty()) return kAccessDenied;  // out of the folder
            entered.pop_back();
            continue;
        }
        const int at = entered.empty() ? folder : entered.back().Get();
        std::array<char, 4096> target;
        const ssize_t length = ::readlinkat(at, part.c_str(), target.data(), target.size());
        if (length >= 0) {
            const std::string_view to(target.data(), static_cast<std::size_t>(length));
            if (++links > kMaxLinks || to.size() == target.size()) return kAccessDenied;
            // An absolute target leads out, even one that would come back in.
            if (to.empty() || to.front() == '/') return kAccessDenied;
            PrependParts(to, rest);
            continue;
        }
        if (errno == ENOENT || errno == ENOTDIR) return kFileNotFound;
        if (errno != EINVAL) return kAccessDenied;  // EINVAL: not a link
        const int flags = rest.empty() ? O_RDONLY | O_NONBLOCK | O_NOCTTY : O_RDONLY | O_DIRECTORY;
        Descriptor next(::openat(at, part.c_str(), flags | O_NOFOLLOW | O_CLOEXEC));
        if (!next) return errno == ENOENT || errno == ENOTDIR ? kFileNotFound : kAccessDenied;
        if (rest.empty()) {
            opened = std::move(next);
            return kIoOk;
        }
        entered.push_back(std::move(next));
    }
    return kAccessDenied;  // the walk ended on a directory (a link to "." or "sub/..")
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

std::uint16_t FileSystem::Open(std::string_view name, int& descriptor) const {
    descriptor = -1;
    if (LeavesFolder(name)) return kFileNotFound;
    const Descriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory) return kFileNotFound;
    const std::string entry = FindEntry(directory.Get(), name);
    if (entry.empty()) return kFileNotFound;
    Descriptor file;
    if (const std::uint16_t error = OpenInside(directory.Get(), entry, file); error != kIoOk) {
        return error;
    }
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return kAccessDenied;
    descriptor = file.Release();
    return kIoOk;
}

std::uint16_t Reset(File& file, std::string_view name, std::uint32_t recordSize) {
    Machine& m = Machine::Current();
    if (file.IsOpen()) Close(file);
    int descriptor = -1;
    if (const std::uint16_t error = m.files.Open(name, descriptor); error != kIoOk) return error;
    const auto slot = std::find(m.files.streams.begin(), m.files.streams.end(), nullptr);
    if (slot == m.files.streams.end()) {
        ::close(descriptor);
        return kTooManyOpenFiles;
    }
    std::FILE* stream = ::fdopen(descriptor, "rb");
    if (stream == nullptr) {
        ::close(descriptor);
        return kAccessDenied;
    }
    *slot = stream;
    m.files.positions[static_cast<std::size_t>(slot - m.files.streams.begin())] = 0;
    file.handle = static_cast<int>(slot - m.files.streams.begin());
    file.recordSize = recordSize == 0 ? 1 : recordSize;
    m.files.diskUs[static_cast<std::size_t>(file.handle)] = kDiskAccessUs;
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
    Machine::Current().files.diskUs[static_cast<std::size_t>(file.handle)] +=
        std::uint64_t{records} * file.recordSize * kDiskUsPerByte;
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
    Machine& m = Machine::Current();
    const auto slot = static_cast<std::size_t>(file.handle);
    m.files.streams[slot] = nullptr;
    file.handle = -1;
    const std::uint64_t spent = std::exchange(m.files.diskUs[slot], 0);
    if (m.files.diskTimed) m.clock.AdvanceTo(m.host, m.clock.NowUs() + spent);
    return kIoOk;
}

}  // namespace platform
