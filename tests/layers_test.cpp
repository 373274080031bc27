// Keeps the layers apart: the intro's own code reaches the world only through the platform.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

// Reads the source tree as plain text and fails when a line breaks the layering rules. Each test
// writes a regular expression for what its folders may not name, hands both to Scan and expects an
// empty list back; Describe turns a list with entries into the failure message. Nothing is
// preprocessed, so a match inside a comment or a disabled block counts too. Folder names are
// relative to this root.
const std::filesystem::path kSource = ZUV_SOURCE_DIR;

struct Finding {
    std::string file;
    int line;
    std::string text;
};

// Tries the pattern on each line of every regular file below the folders, whatever its extension.
// `skip` holds folders, also relative to the root, whose files are passed over.
std::vector<Finding> Scan(const std::vector<std::string>& folders, const std::regex& forbidden,
                          const std::vector<std::string>& skip = {}) {
    std::vector<Finding> findings;
    for (const std::string& folder : folders) {
        // Throws if the folder does not exist, so a renamed folder fails the test instead of
        // passing with nothing scanned.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(kSource / folder)) {
            if (!entry.is_regular_file()) continue;
            const std::string relative = entry.path().lexically_relative(kSource).string();
            // The added slash limits a skip to whole folder names: "src/frontends/web" covers
            // src/frontends/web/a.cpp but not src/frontends/webx/a.cpp.
            if (std::any_of(skip.begin(), skip.end(),
                            [&](const std::string& s) { return relative.starts_with(s + "/"); })) {
                continue;
            }
            std::ifstream in(entry.path());
            std::string text;
            for (int line = 1; std::getline(in, text); ++line) {
                if (std::regex_search(text, forbidden)) {
                    findings.push_back(
                        {entry.path().lexically_relative(kSource).string(), line, text});
                }
            }
        }
    }
    return findings;
}

// Gives one "file:line: text" row per finding. The tests stream it into EXPECT_TRUE, which
// evaluates it only on failure.
std::string Describe(const std::vector<Finding>& findings) {
    std::string out;
    for (const Finding& f : findings)
        out += f.file + ":" + std::to_string(f.line) + ": " + f.text + "\n";
    return out;
}

// The intro's code.
const std::vector<std::string> kIntroFolders = {"src/intro", "src/vga", "src/music", "src/scenes"};

TEST(Layers, IntroCodeIncludesNoSystemOrLibraryHeaders) {
    const std::regex forbidden(
        R"(#\s*include\s*[<"](SDL[^>"]*|libopenmpt[^>"]*|chrono|thread|filesystem|cstdio|stdio\.h|iostream|fstream|unistd\.h|windows\.h|sys/[^>"]*|platform/machine\.h|platform/file_system\.h|platform/vga_adapter\.h|png\.h|(system|screen|capture|session|frontends|music_driver)/[^>"]*)[>"])");
    const auto findings = Scan(kIntroFolders, forbidden);
    EXPECT_TRUE(findings.empty()) << Describe(findings);
}

// The leading \b and the closing parenthesis pick out whole names being called: "time (" matches,
// "runtime(" and "timer(" do not. A member call such as "x.free(" matches as well, so intro
// classes cannot use these names for methods.
TEST(Layers, IntroCodeCallsNoOperatingSystemFunctions) {
    const std::regex forbidden(
        R"(\b(fopen|fread|fwrite|printf|fprintf|puts|std::cout|std::cerr|exit|abort|system|getenv|time|clock|sleep|usleep|malloc|calloc|realloc|free|rand|srand)\s*\()");
    const auto findings = Scan(kIntroFolders, forbidden);
    EXPECT_TRUE(findings.empty()) << Describe(findings);
}

// The pattern stops after the prefix, so <SDL.h>, <SDL2/SDL.h> and <emscripten/html5.h> are all
// caught.
TEST(Layers, OnlyHostsIncludeSdlOrEmscripten) {
    const std::regex system(R"(#\s*include\s*[<"](SDL|emscripten))");
    const auto findings = Scan(
        {"src/intro", "src/vga", "src/music", "src/scenes", "src/platform", "src/music_driver"},
        system);
    EXPECT_TRUE(findings.empty()) << Describe(findings);
}

// The host side's rooms, each using only the ones before it: the host system, the screen, capture,
// the session, the frontends. A frontend uses no other frontend; outside capture only its front
// (capture/capture.h) is used.
TEST(Layers, HostRoomsIncludeOnlyTheRoomsBelow) {
    struct Room {
        std::string folder;
        std::string forbidden;  // what its includes may not name
        // Subfolders with a row of their own. Without this, the src/frontends row would report the
        // window frontend for including its own headers.
        std::vector<std::string> skip = {};
    };
    const std::vector<Room> rooms = {
        {"src/system", "screen|capture|session|frontends"},
        {"src/screen", "system|capture|session|frontends"},
        {"src/capture", "session|frontends"},
        {"src/session", "capture/private|frontends"},
        {"src/frontends/headless", "capture/private|frontends/(window|web)"},
        {"src/frontends/window", "capture/private|frontends/(headless|web)"},
        {"src/frontends/web", "capture/private|frontends/(headless|window)"},
        {"src/frontends",
         "capture/private|frontends/(window|web)",
         {"src/frontends/headless", "src/frontends/window", "src/frontends/web"}},
        {"tools", "capture/private"},
    };
    for (const Room& room : rooms) {
        // The parentheses keep the alternatives together and the slash ends a folder name:
        // "capture/private" becomes "(capture/private)/", which lets capture/capture.h through.
        const std::regex include(R"(#\s*include\s*"()" + room.forbidden + ")/");
        const auto findings = Scan({room.folder}, include, room.skip);
        // EXPECT rather than ASSERT lets the loop go on, so one run reports every room at fault.
        EXPECT_TRUE(findings.empty()) << room.folder << ":\n" << Describe(findings);
    }
}

// The intro's story (its scenes' frames, captions, path) is known outside the intro in one place,
// the moments read from its trace: the hosts ask that, never the scenes.
TEST(Layers, HostsKnowNothingOfTheScenes) {
    const std::regex scenes(R"(#\s*include\s*"scenes/)");
    const auto findings =
        Scan({"src/system", "src/screen", "src/capture", "src/session", "src/frontends"}, scenes);
    EXPECT_TRUE(findings.empty()) << Describe(findings);
}

TEST(Layers, PlatformKnowsNothingAbove) {
    const std::regex upward(
        R"(#\s*include\s*"(intro|vga|scenes|music|music_driver|system|screen|capture|session|frontends)/)");
    const auto findings = Scan({"src/platform"}, upward);
    EXPECT_TRUE(findings.empty()) << Describe(findings);
}

}  // namespace
