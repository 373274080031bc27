// Where the program's files are: the values CMake gives, each defined here alone.
#include "system/install.h"

#ifndef ZUV_VERSION
#define ZUV_VERSION "0"
#endif
#ifndef ZUV_DATA_INSTALLED
#define ZUV_DATA_INSTALLED "../share/zuv-intro"
#endif
#ifndef ZUV_VIDEO_MODULE_INSTALLED
#define ZUV_VIDEO_MODULE_INSTALLED "../lib/zuv-intro"
#endif
#ifndef ZUV_VIDEO_MODULE_NAME
#define ZUV_VIDEO_MODULE_NAME "libzuv-video.so"
#endif
#ifndef ZUV_BUILD_DATA_DIR
#define ZUV_BUILD_DATA_DIR "data"
#endif

namespace hosts {

const char* const kVersion = "zuv-intro " ZUV_VERSION;
const char* const kDataInstalled = ZUV_DATA_INSTALLED;
const char* const kVideoModuleInstalled = ZUV_VIDEO_MODULE_INSTALLED;
const char* const kVideoModuleName = ZUV_VIDEO_MODULE_NAME;
const char* const kFallbackDataFolder = ZUV_BUILD_DATA_DIR;

}  // namespace hosts
