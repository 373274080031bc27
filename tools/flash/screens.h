// Where the flash check takes its screens from: a recording's folder of PNGs, or a run of the
// program itself on the headless clock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "flash_check.h"

namespace flash {

// A recording's screens too large to be the program's: its screens are 320x200 and 720x400, its
// 4:3 pictures 1600x1200.
constexpr int kLargestScreen = 2048;

// The exit statuses: within the thresholds, over them, a run that did not end by itself, a bad
// command line, frames that cannot be read, no frames.
constexpr int kPassStatus = 0;
constexpr int kFailStatus = 1;
constexpr int kRunFailedStatus = 2;
constexpr int kUsageStatus = 64;
constexpr int kBadFramesStatus = 65;
constexpr int kNoFramesStatus = 66;

struct Frame {
    std::uint64_t retrace = 0;
    std::filesystem::path path;
};

// The screens of a folder that `--record DIR/` wrote: every NNN.png by its retrace, in order,
// which must follow each other without a gap (other files are left alone). False with `error`
// and the exit status (kNoFramesStatus, kBadFramesStatus) when there are none or they do not.
bool ListFrames(const std::filesystem::path& folder, std::vector<Frame>& frames, std::string& error,
                int& status);

// Adds the PNG at `path` to `check` as the screen of `retrace`: an indexed PNG by its palette,
// any other colour type as RGB. False with `error` when it is not a PNG that can be read (or is
// larger than kLargestScreen either way); nothing is added then.
bool AddPng(const std::filesystem::path& path, std::uint64_t retrace, FlashCheck& check,
            std::string& error);

// Runs the program headless with `args` (its own options), adding the screen of every retrace
// to `check`, and the screens a recording holds after an intro that ended by itself. Returns
// the run's exit status.
int CheckRun(const std::string& program, const std::vector<std::string>& args, FlashCheck& check);

}  // namespace flash
