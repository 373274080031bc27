// Where the program's files are, as the build set them: its version, the data folder and the video
// module an install puts beside it (paths from the program's own folder), and the data folder it
// falls back on.
#pragma once

namespace hosts {

// "zuv-intro 1.0.0": CMake's project version, the one place a release's version comes from.
extern const char* const kVersion;
// Where an install keeps the data files and the video module, from the program's folder
// ("../share/zuv-intro", "../lib/zuv-intro" for a prefix install; a Debian package's games paths).
extern const char* const kDataInstalled;
extern const char* const kVideoModuleInstalled;
// The video module's file name.
extern const char* const kVideoModuleName;
// The data folder the program names when it finds none from its own folder: the build's, or a
// package's installed one.
extern const char* const kFallbackDataFolder;

}  // namespace hosts
