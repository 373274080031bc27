// mkdata: writes the intro's seven data files from our own sources. Usage: mkdata SOURCES OUT_DIR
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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkdata SOURCES OUT_DIR\n");
        return 2;
    }
    const std::filesystem::path sources = argv[1];
    const std::filesystem::path out = argv[2];
    try {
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
