// The music driver file "qom3.zuv": the entry table and the scrambled body with the player's gates.
#include "driver_file.h"

#include <cstring>
#include <string_view>

#include "music/driver_format.h"
#include "platform/cpu.h"

namespace mkdata {

std::vector<std::uint8_t> MakeDriverBody() {
    // The zero fill supplies every byte not written below, including the high bytes of the status
    // words.
    std::vector<std::uint8_t> body(kDriverBodyBytes, 0);
    constexpr std::string_view kBanner = "ZUV music driver: gates to the native player\r\n";
    // The banner takes 46 bytes from offset 0; past 64 it would run into the first gate, which is
    // written afterwards.
    std::memcpy(body.data(), kBanner.data(), kBanner.size());
    for (std::uint8_t op = music::kOpPrepare; op <= music::kOpUnloadTune; ++op) {
        platform::Gate gate;
        gate.operation = op;
        gate.operand = op == music::kOpPrepare ? kStatusBlockOffset : 0;
        // A gate's slot follows from its operation number, and MakeDriverFile computes entry k's
        // offset by the same formula, so the two must change together. Eight slots fit between
        // 0x40 and the status block at 0x80.
        platform::EncodeGate(gate, &body[kFirstGateOffset + op * kGateSpacing]);
    }
    // Status block: words 0-4 are the driver's own (a version word), word 5 the volume, 6-9 levels.
    body[kStatusBlockOffset] = 1;
    body[kStatusBlockOffset + music::kVolumeWord * 2] = 64;
    return body;
}

std::vector<std::uint8_t> ScrambleBody(const std::vector<std::uint8_t>& body) {
    std::vector<std::uint8_t> out = body;
    // An odd last byte belongs to no word and is copied unscrambled.
    const std::size_t words = out.size() / 2;
    for (std::size_t j = 0; j < words; ++j) {
        const auto plain = static_cast<std::uint16_t>(out[j * 2] | (out[j * 2 + 1] << 8));
        // The counter falls from N to 1: for the 256-byte body, word 0 gets 128 and word 127 gets
        // 1.
        const std::uint16_t stored =
            music::ScrambleWord(plain, static_cast<std::uint16_t>(words - j));
        out[j * 2] = static_cast<std::uint8_t>(stored & 0xFF);
        out[j * 2 + 1] = static_cast<std::uint8_t>(stored >> 8);
    }
    return out;
}

std::vector<std::uint8_t> MakeDriverFile() {
    std::vector<std::uint8_t> file;
    for (std::uint16_t k = 0; k < music::kDriverEntries; ++k) {
        // Offsets count from the start of the body, not of the file: entry 2 gives 0x40 + 2 * 8 =
        // 0x50, stored low byte first as 50 00.
        const std::uint16_t offset =
            k < 6 ? static_cast<std::uint16_t>(kFirstGateOffset + k * kGateSpacing)
                  : kStatusBlockOffset;
        file.push_back(static_cast<std::uint8_t>(offset & 0xFF));
        file.push_back(static_cast<std::uint8_t>(offset >> 8));
    }
    const std::vector<std::uint8_t> body = ScrambleBody(MakeDriverBody());
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

}  // namespace mkdata
