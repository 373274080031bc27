// Which outputs of a run would land in one file: its named outputs, by the files their paths lead
// to, and the pictures of its recording folder.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>

#include "capture/capture.h"
#include "capture/private/target.h"
#include "system/printable.h"

namespace hosts {

namespace {

// A named output with the file its path leads to.
struct Output {
    std::string said;
    TargetIdentity identity;
    bool known = false;  // false: its links cannot be followed (the run says why when it opens it)
};

// The retrace whose picture --record DIR/ writes under `name` ("000123.png"), if any.
std::optional<std::uint64_t> FrameOf(std::string_view name) {
    constexpr std::string_view kPng = ".png";
    if (!name.ends_with(kPng)) return std::nullopt;
    const std::string_view digits = name.substr(0, name.size() - kPng.size());
    std::uint64_t number = 0;
    if (digits.size() < 6 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        std::from_chars(digits.data(), digits.data() + digits.size(), number).ec != std::errc()) {
        return std::nullopt;
    }
    char formatted[32];
    std::snprintf(formatted, sizeof formatted, "%06llu", static_cast<unsigned long long>(number));
    if (digits != formatted) return std::nullopt;
    return number;
}

// Says that `one` and `other` name the file (or the pipe) `identity`. Always false.
bool Clash(const std::string& one, const std::string& other, const TargetIdentity& identity,
           std::string& error) {
    error = one + " and " + other +
            (identity.exists && S_ISFIFO(identity.mode)
                 ? " name one pipe (its reader would get the two mixed)"
                 : " name one file (each would destroy what the other writes)");
    return false;
}

// No two of `outputs` land in one file.
bool EachApart(const std::vector<Output>& outputs, std::string& error) {
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        for (std::size_t j = i + 1; j < outputs.size(); ++j) {
            const TargetIdentity& a = outputs[i].identity;
            if (!outputs[i].known || !outputs[j].known || !SameTarget(a, outputs[j].identity)) {
                continue;
            }
            if (a.exists && S_ISCHR(a.mode)) continue;
            return Clash(outputs[i].said, outputs[j].said, a, error);
        }
    }
    return true;
}

// None of `outputs` is one of the recording's own pictures, by their names in its folder (as it
// will be made), or by the files already there that are links to an output, or hard links of one.
bool PicturesApart(const std::vector<Output>& outputs, const RecordedFolder& recording,
                   std::string& error) {
    const auto recorded = [&](std::string_view name) {
        const std::optional<std::uint64_t> frame = FrameOf(name);
        return frame && *frame >= recording.from && *frame <= recording.to;
    };
    std::error_code code;
    const std::filesystem::path folder =
        std::filesystem::weakly_canonical(recording.folder.path, code).lexically_normal();
    if (code) return true;
    const std::string folderText = (folder / "").string();
    const std::string& recordSaid = recording.folder.said;
    for (const Output& output : outputs) {
        const std::filesystem::path path = output.identity.path;
        if (!output.known || output.identity.path.empty() ||
            (path.parent_path() / "").string() != folderText ||
            !recorded(path.filename().string())) {
            continue;
        }
        return Clash(output.said, recordSaid + " (its " + Printable(path.filename().string()) + ")",
                     output.identity, error);
    }
    DIR* dir = ::opendir(folder.c_str());
    struct stat folderInfo {};
    if (dir == nullptr || ::fstat(::dirfd(dir), &folderInfo) != 0) {
        if (dir != nullptr) ::closedir(dir);
        return true;  // a folder yet to be made holds nothing
    }
    bool apart = true;
    for (const dirent* entry = nullptr; apart && (entry = ::readdir(dir)) != nullptr;) {
        if (!recorded(entry->d_name)) continue;
        TargetIdentity frame;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            if (!IdentifyTarget((folder / entry->d_name).string(), frame)) continue;
        } else {
            // A file's inode is in its folder's entry: no look at each of thousands of pictures.
            frame.exists = true;
            frame.device = folderInfo.st_dev;
            frame.inode = entry->d_ino;
            frame.mode = entry->d_type == DT_CHR    ? S_IFCHR
                         : entry->d_type == DT_FIFO ? S_IFIFO
                                                    : S_IFREG;
        }
        if (frame.exists && S_ISCHR(frame.mode)) continue;
        for (const Output& output : outputs) {
            if (!output.known || !SameTarget(frame, output.identity)) continue;
            apart = Clash(output.said,
                          recordSaid + " (its " + Printable(entry->d_name) + ", the same file)",
                          output.identity, error);
            break;
        }
    }
    ::closedir(dir);
    return apart;
}

}  // namespace

bool OutputsApart(const std::vector<NamedOutput>& named,
                  const std::optional<RecordedFolder>& recording, std::string& error) {
    std::vector<Output> outputs;
    for (const NamedOutput& one : named) {
        Output output;
        output.said = one.said;
        output.known = IdentifyTarget(one.path, output.identity);
        outputs.push_back(std::move(output));
    }
    return EachApart(outputs, error) && (!recording || PicturesApart(outputs, *recording, error));
}

}  // namespace hosts
