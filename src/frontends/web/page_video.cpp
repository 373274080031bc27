// The page's video encoders: the recorder's pictures and sound handed to the page's (WebCodecs)
// and its muxer, which write the file (web/video.js).
#include <array>
#include <string>

#include "capture/capture.h"
#include "frontends/web/page.h"

// What the page's script provides (src/frontends/web/page_library.js). Each returns 1, or 0 with
// why in `error` (at most `errorSize` bytes with its NUL); those that wait let the browser run
// meanwhile.
extern "C" {
// Opens the encoders for a file at `path` of `kind` (1 MP4, 2 WebM).
int zuv_page_video_open(const char* path, int kind, char* error, int errorSize);
// Encodes picture `index`: `size` bytes of planar Y'CbCr 4:2:0 at 1600x1200. Waits while the
// encoder is behind.
int zuv_page_video_picture(const std::uint8_t* planes, int size, double index, double timestampUs,
                           double durationUs, char* error, int errorSize);
// Encodes `frames` frames of 48 kHz stereo from sound frame `first` on.
int zuv_page_video_sound(const std::int16_t* stereo, int frames, double first, char* error,
                         int errorSize);
// Encodes what the encoders hold and completes the file; waits until it is.
int zuv_page_video_close(char* error, int errorSize);
}

namespace hosts {

namespace {

class PageEncoders final : public VideoEncoders {
  public:
    bool Open(const std::string& path, RecordKind kind, std::string& error) override {
        if (kind != RecordKind::Mp4 && kind != RecordKind::Webm) {
            // The lossless master (FFV1 and FLAC) has no encoders in a browser.
            error = "the page records an MP4 or a WebM (an MKV master is the native program's)";
            return false;
        }
        const int code = kind == RecordKind::Mp4 ? 1 : 2;
        return Said(zuv_page_video_open(path.c_str(), code, text_.data(), kTextSize), error);
    }
    bool Picture(std::span<const std::uint8_t> planes, std::uint64_t index,
                 std::uint64_t timestampUs, std::uint64_t durationUs, std::string& error) override {
        return Said(
            zuv_page_video_picture(planes.data(), static_cast<int>(planes.size()),
                                   static_cast<double>(index), static_cast<double>(timestampUs),
                                   static_cast<double>(durationUs), text_.data(), kTextSize),
            error);
    }
    bool Sound(std::span<const std::int16_t> stereo, std::uint64_t first,
               std::string& error) override {
        return Said(zuv_page_video_sound(stereo.data(), static_cast<int>(stereo.size() / 2),
                                         static_cast<double>(first), text_.data(), kTextSize),
                    error);
    }
    bool Close(std::string& error) override {
        return Said(zuv_page_video_close(text_.data(), kTextSize), error);
    }

  private:
    static constexpr int kTextSize = 512;

    bool Said(int ok, std::string& error) {
        if (ok != 0) return true;
        text_.back() = '\0';
        error = text_.data();
        if (error.empty()) error = "the page's encoder failed";
        return false;
    }

    std::array<char, kTextSize> text_{};
};

}  // namespace

std::unique_ptr<VideoEncoders> MakePageEncoders() {
    return std::make_unique<PageEncoders>();
}

}  // namespace hosts
