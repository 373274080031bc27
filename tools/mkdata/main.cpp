// mkdata: writes the intro's seven data files from our own sources. Usage: mkdata SOURCES OUT_DIR
// With --corpus it writes small seed corpora for the fuzzers instead: mkdata --corpus SOURCES
// OUT_DIR
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "driver_file.h"
#include "flight_path.h"
#include "font.h"
#include "pictures.h"
#include "tunes.h"

namespace {

void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    // Written under a temporary name and renamed, so a failed run never leaves half a file.
    const std::filesystem::path temporary = path.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        if (!out) throw std::runtime_error("cannot write " + temporary.string());
    }
    std::filesystem::rename(temporary, path);
}

std::vector<std::uint8_t> Head(const std::vector<std::uint8_t>& bytes, std::size_t size) {
    return std::vector<std::uint8_t>(
        bytes.begin(), bytes.begin() + static_cast<long>(std::min(size, bytes.size())));
}

// Seeds for each fuzzer: the real file and a few cut at its field boundaries.
void WriteCorpus(const std::filesystem::path& sources, const std::filesystem::path& out) {
    const auto seeds = [&out](const std::string& fuzzer,
                              const std::vector<std::vector<std::uint8_t>>& files) {
        std::filesystem::create_directories(out / fuzzer);
        for (std::size_t i = 0; i < files.size(); ++i) {
            WriteFile(out / fuzzer / ("seed" + std::to_string(i)), files[i]);
        }
    };
    const auto picture = mkdata::MakeSceneTwoPicture(sources);
    seeds("picture", {picture, Head(picture, 1000), Head(picture, 768), Head(picture, 100)});
    const auto font = mkdata::MakeFont(sources);
    seeds("font", {font, Head(font, 2), Head(font, 2 + 16 * 20), {2, 2, 1, 2, 3, 4}});
    const auto path = mkdata::MakeFlightPath();
    seeds("path", {path, Head(path, 31256), Head(path, 12)});
    const auto driver = mkdata::MakeDriverFile();
    auto stopless = driver;  // stop and unload reach no gate: the tune plays on until the free
    std::fill(stopless.begin() + 8, stopless.begin() + 12, std::uint8_t{0});
    auto oddStatus = driver;  // entry 6 odd: the intro's status words across the player's
    oddStatus[12] |= 1;
    seeds("driver", {driver, Head(driver, 14), Head(driver, 15), stopless, oddStatus});
    const auto tune = mkdata::MakeSceneOneTune(sources);
    seeds("tune", {Head(tune, 1084 + 1024), Head(tune, 1084),
                   Head(mkdata::MakeSceneTwoTune(sources), 4096)});
}

}  // namespace

int main(int argc, char** argv) {
    const bool corpus = argc == 4 && std::string(argv[1]) == "--corpus";
    if (argc != 3 && !corpus) {
        std::fprintf(stderr, "usage: mkdata [--corpus] SOURCES OUT_DIR\n");
        return 2;
    }
    const std::filesystem::path sources = argv[corpus ? 2 : 1];
    const std::filesystem::path out = argv[corpus ? 3 : 2];
    try {
        if (corpus) {
            WriteCorpus(sources, out);
            return 0;
        }
        std::filesystem::create_directories(out);
        WriteFile(out / "qom1.zuv", mkdata::MakeFlightPath());
        WriteFile(out / "QOM2.zuv", mkdata::MakeFont(sources));
        WriteFile(out / "qom3.zuv", mkdata::MakeDriverFile());
        WriteFile(out / "qom4.zuv", mkdata::MakeSceneTwoPicture(sources));
        WriteFile(out / "qom5.zuv", mkdata::MakeSceneOneTune(sources));
        WriteFile(out / "qom6.zuv", mkdata::MakeSceneTwoTune(sources));
        WriteFile(out / "qom7.zuv", mkdata::MakeSceneOnePicture(sources));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "mkdata: %s\n", error.what());
        return 1;
    }
    return 0;
}
