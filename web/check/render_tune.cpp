// Renders a tune with libopenmpt as the player does and writes the raw float samples and channel
// VUs, so that the web build's libopenmpt can be compared with the native one bit for bit.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <libopenmpt/libopenmpt.hpp>
#include <ostream>
#include <vector>

// The player's settings (src/player/player.cpp): 48 kHz stereo float, no interpolation, looping,
// chunks of at most 256 frames with the channel VUs read after each.
constexpr int kRateHz = 48000;
constexpr std::size_t kChunkFrames = 256;

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: render_tune TUNE SECONDS OUT\n");
        return 64;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});  // empty on failure
    if (!in.good() || bytes.empty()) {
        std::fprintf(stderr, "render_tune: cannot read %s\n", argv[1]);
        return 66;
    }
    std::ostream silent(nullptr);
    std::FILE* out = nullptr;
    try {
        openmpt::module module(bytes.data(), bytes.size(), silent);
        out = std::fopen(argv[3], "wb");
        if (out == nullptr) {
            std::fprintf(stderr, "render_tune: cannot write %s\n", argv[3]);
            return 73;
        }
        module.set_repeat_count(-1);
        module.set_render_param(openmpt::module::RENDER_INTERPOLATIONFILTER_LENGTH, 1);
        const std::int32_t channels = module.get_num_channels();
        std::vector<float> mix(kChunkFrames * 2);
        std::vector<float> vu(static_cast<std::size_t>(channels) * 2);
        const long total = std::atol(argv[2]) * kRateHz;
        for (long done = 0; done < total; done += kChunkFrames) {
            const std::size_t rendered =
                module.read_interleaved_stereo(kRateHz, kChunkFrames, mix.data());
            for (std::int32_t c = 0; c < channels; ++c) {
                vu[c * 2] = module.get_current_channel_vu_left(c);
                vu[c * 2 + 1] = module.get_current_channel_vu_right(c);
            }
            std::fwrite(mix.data(), sizeof(float), rendered * 2, out);
            std::fwrite(vu.data(), sizeof(float), vu.size(), out);
        }
    } catch (const openmpt::exception& e) {
        std::fprintf(stderr, "render_tune: %s\n", e.what());
        if (out != nullptr) std::fclose(out);
        return 65;
    }
    return std::fclose(out) == 0 ? 0 : 74;
}
