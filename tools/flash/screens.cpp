// Where the flash check takes its screens from: a recording's PNGs, or a run of the program.
#include "screens.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <system_error>

#include "frontends/headless/headless.h"
#include "screen/screen.h"
#include "session/run.h"
#include "session/session.h"

namespace flash {

namespace {

// A frame's name: digits, then ".png".
bool FrameNumber(const std::string& name, std::uint64_t& retrace) {
    // One to ten digits and the four characters of ".png". Ten digits reach at most 9,999,999,999,
    // so the sum below cannot overflow 64 bits.
    if (name.size() < 5 || name.size() > 14) return false;
    const std::size_t digits = name.size() - 4;
    if (name.compare(digits, 4, ".png") != 0) return false;
    retrace = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        if (name[i] < '0' || name[i] > '9') return false;
        // Leading zeros add nothing, so 7.png and 007.png both give retrace 7; ListFrames has to
        // catch such pairs.
        retrace = retrace * 10 + static_cast<std::uint64_t>(name[i] - '0');
    }
    return true;
}

// Owns libpng's structs and the open file for one PNG, so each return of AddPng releases them. The
// message and row pointers are kept here because a jump out of libpng would skip the destructors
// of ReadPng's own locals.
struct PngReader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::FILE* file = nullptr;
    std::string message;
    std::vector<png_bytep> rows;

    ~PngReader() {
        // AddPng can return before png is created; libpng ignores a null struct here.
        png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
        if (file != nullptr) std::fclose(file);
    }
};

// libpng requires that an error handler does not return. The text is copied before the jump, since
// it may lie in a buffer of the libpng calls being abandoned.
void PngError(png_structp png, png_const_charp message) {
    auto* reader = static_cast<PngReader*>(png_get_error_ptr(png));
    reader->message = message;
    png_longjmp(png, 1);
}

// Passed in because libpng prints warnings to standard error when given no handler; reading goes
// on after one.
void PngWarning(png_structp /*png*/, png_const_charp /*message*/) {}

// Rows lie one after another without padding, one byte a pixel when indexed and three otherwise.
// The palette is filled only for an indexed image.
struct PngScreen {
    int width = 0;
    int height = 0;
    bool indexed = false;
    std::vector<std::uint8_t> pixels;  // indices, or RGB triples
    std::array<std::uint8_t, 768> palette{};
};

// Reads the whole PNG; the jump back from libpng's errors lands in this function alone, which
// holds nothing that needs destroying (what it fills belongs to its callers).
bool ReadPng(PngReader& reader, PngScreen& screen) {
    png_structp png = reader.png;
    png_infop info = reader.info;
    // Must come before the libpng calls below: an error in any of them comes back here with a
    // nonzero value, and PngError has already set the message.
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, reader.file);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    // Checked before the header's size is used for a buffer or cast to int; at the limit an RGB
    // screen takes 2048 x 2048 x 3 = 12,582,912 bytes.
    if (width > kLargestScreen || height > kLargestScreen) {
        reader.message = "larger than " + std::to_string(kLargestScreen) + "x" +
                         std::to_string(kLargestScreen) + ", not a screen of the program";
        return false;
    }
    screen.width = static_cast<int>(width);
    screen.height = static_cast<int>(height);
    screen.indexed = png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE;
    if (screen.indexed) {
        // Spreads indices of 1, 2 or 4 bits to a byte each. Without it a 4-bit row 320 wide would
        // be 160 bytes and fail the stride test below.
        png_set_packing(png);
        png_colorp colours = nullptr;
        int count = 0;
        png_get_PLTE(png, info, &colours, &count);
        // Entries the palette does not have are black.
        screen.palette.fill(0);
        for (int i = 0; i < count && i < 256; ++i) {
            const auto at = static_cast<std::size_t>(i) * 3;
            screen.palette[at] = colours[i].red;
            screen.palette[at + 1] = colours[i].green;
            screen.palette[at + 2] = colours[i].blue;
        }
    } else {
        // As RGB, 8 bits a component; transparency is left out (a screen has none).
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_gray_to_rgb(png);
        png_set_strip_alpha(png);
    }
    png_set_interlace_handling(png);
    // Has to follow every png_set_ call above and precede png_get_rowbytes, which then gives the
    // row size after the conversions.
    png_read_update_info(png, info);
    const std::size_t stride = png_get_rowbytes(png, info);
    const std::size_t bytes = screen.indexed ? 1 : 3;
    // A row must be exactly its pixels, 320 or 960 bytes for a width of 320, because the check is
    // given no stride.
    if (stride != bytes * width) {
        reader.message = "a colour format that cannot be read";
        return false;
    }
    screen.pixels.assign(stride * height, 0);
    reader.rows.resize(height);
    // The pointers are taken once pixels has its full size, as a later reallocation would leave
    // them dangling.
    for (png_uint_32 y = 0; y < height; ++y) reader.rows[y] = screen.pixels.data() + stride * y;
    png_read_image(png, reader.rows.data());
    // Reads on to the end of the PNG, so damage after the image data can also refuse the screen.
    png_read_end(png, nullptr);
    return true;
}

// The run's screens, shown at every retrace, into the check.
class CheckingFrontend : public hosts::HeadlessFrontend {
  public:
    explicit CheckingFrontend(FlashCheck& check) : check_(check) {}

    void Started(hosts::Session& session, platform::Machine& machine) override {
        HeadlessFrontend::Started(session, machine);
        session.EchoConsoleTo(nullptr);  // standard output is the report's
    }
    bool ShowScreen(const platform::VgaAdapter& vga, std::uint64_t number) override {
        Add(vga, number);
        return true;
    }
    void Ended(platform::Machine& machine, hosts::RunEnd end) override {
        // A recording holds the last screen of an intro that ended by itself, DOS's prompt
        // blinking under the goodbye.
        if (end != hosts::RunEnd::kProgram) return;
        // Fixed before the loop because Add moves last_ forward; a bound worked out from last_
        // each time would never be reached.
        const std::uint64_t last = last_ + hosts::kHeldRetraces;
        for (std::uint64_t n = last_ + 1; n <= last; ++n) Add(machine.vga, n);
    }

  private:
    // Captures into the one reused image and notes the retrace, from which Ended carries on
    // counting.
    void Add(const platform::VgaAdapter& vga, std::uint64_t number) {
        hosts::CaptureScreen(vga, number, image_);
        check_.AddIndexed(number, image_.width, image_.height, image_.pixels.data(), image_.rgb);
        last_ = number;
    }

    FlashCheck& check_;
    hosts::IndexedImage image_;
    std::uint64_t last_ = 0;
};

}  // namespace

bool ListFrames(const std::filesystem::path& folder, std::vector<Frame>& frames, std::string& error,
                int& status) {
    std::error_code code;
    // The error code form does not throw, so a path that is missing or cannot be examined gets
    // this same message.
    if (!std::filesystem::is_directory(folder, code)) {
        error = folder.string() + " is not a folder";
        status = kNoFramesStatus;
        return false;
    }
    // Sorted by number, as a directory lists its entries in no set order and 10.png must follow
    // 9.png.
    std::map<std::uint64_t, std::filesystem::path> found;
    std::filesystem::directory_iterator entries(folder, code);
    for (; !code && entries != std::filesystem::directory_iterator(); entries.increment(code)) {
        std::uint64_t retrace = 0;
        const std::filesystem::path& path = entries->path();
        if (!FrameNumber(path.filename().string(), retrace)) continue;
        // FlashCheck leaves out screens past this limit without a word, so a ten-digit name such
        // as 1000000001.png is refused here.
        if (retrace > kLastRetrace) {
            error = path.string() + ": retrace " + std::to_string(retrace) + " is past any run";
            status = kBadFramesStatus;
            return false;
        }
        // emplace keeps the earlier entry when the number is taken, so `at` names the first file
        // of the pair.
        const auto [at, added] = found.emplace(retrace, path);
        if (!added) {
            error = "two screens of retrace " + std::to_string(retrace) + ": " +
                    at->second.string() + " and " + path.string();
            status = kBadFramesStatus;
            return false;
        }
    }
    // A failure to open the folder or to step through it ends the loop too; tested here so that a
    // partial list is not taken for the recording.
    if (code) {
        error = "cannot read the folder " + folder.string() + ": " + code.message();
        status = kNoFramesStatus;
        return false;
    }
    if (found.empty()) {
        error = "no screens (NNNNNN.png) in " + folder.string();
        status = kNoFramesStatus;
        return false;
    }
    frames.clear();
    for (const auto& [retrace, path] : found) {
        // The first screen may have any number; only later ones must follow on. After 5, a 7
        // reports retrace 6, and a 9 reports retraces 6-8. Frames before the gap stay in `frames`.
        if (!frames.empty() && retrace != frames.back().retrace + 1) {
            const std::uint64_t from = frames.back().retrace + 1;
            error = (from + 1 == retrace ? "the screen of retrace " + std::to_string(from) + " is"
                                         : "the screens of retraces " + std::to_string(from) + "-" +
                                               std::to_string(retrace - 1) + " are") +
                    " missing in " + folder.string();
            status = kBadFramesStatus;
            return false;
        }
        frames.push_back({retrace, path});
    }
    return true;
}

bool AddPng(const std::filesystem::path& path, std::uint64_t retrace, FlashCheck& check,
            std::string& error) {
    // Only a regular file: a pipe or a device of that name would never end, or never begin.
    std::error_code code;
    if (!std::filesystem::is_regular_file(path, code)) {
        error = path.string() + ": not a file";
        return false;
    }
    PngReader reader;
    reader.file = std::fopen(path.c_str(), "rb");
    if (reader.file == nullptr) {
        error = "cannot read " + path.string();
        return false;
    }
    std::uint8_t signature[8] = {};
    // Reading the signature here gives a plain message for other files, but uses up eight bytes,
    // which png_set_sig_bytes must tell libpng below.
    if (std::fread(signature, 1, sizeof signature, reader.file) != sizeof signature ||
        png_sig_cmp(signature, 0, sizeof signature) != 0) {
        error = path.string() + ": not a PNG";
        return false;
    }
    // The reader's address is what PngError gets back from png_get_error_ptr.
    reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, PngError, PngWarning);
    if (reader.png != nullptr) reader.info = png_create_info_struct(reader.png);
    // Covers both allocations: info stays null when png could not be created.
    if (reader.info == nullptr) {
        error = path.string() + ": out of memory";
        return false;
    }
    png_set_sig_bytes(reader.png, sizeof signature);
    PngScreen screen;
    // The check is touched only after the whole image has been decoded, so a PNG that breaks off
    // halfway adds no screen.
    if (!ReadPng(reader, screen)) {
        error = path.string() + ": " + reader.message;
        return false;
    }
    if (screen.indexed) {
        check.AddIndexed(retrace, screen.width, screen.height, screen.pixels.data(),
                         screen.palette);
    } else {
        check.AddRgb(retrace, screen.width, screen.height, screen.pixels.data());
    }
    return true;
}

// The screens reach `check` through the frontend's callbacks during RunProgram. The host holds
// only a pointer to the frontend, a local that lives until the run has returned.
int CheckRun(const std::string& program, const std::vector<std::string>& args, FlashCheck& check) {
    CheckingFrontend frontend(check);
    hosts::ProgramHost host;
    host.dataFolder = hosts::DefaultDataFolder(program);
    host.headless = &frontend;
    // Put ahead of the caller's options: `--seed 1996` is run as `--headless --seed 1996`.
    std::vector<std::string> headless = {"--headless"};
    headless.insert(headless.end(), args.begin(), args.end());
    return hosts::RunProgram(headless, host);
}

}  // namespace flash
