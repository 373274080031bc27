// A streaming WAV writer: 48 kHz, 16-bit stereo PCM.
#include "hosts/capture/wav.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace hosts {

namespace {

// Writes the low byte first whatever the machine's own order: 0x01020304 goes out as 04 03 02 01.
void Put32(std::uint8_t* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void Put16(std::uint8_t* at, std::uint16_t v) {
    at[0] = static_cast<std::uint8_t>(v);
    at[1] = static_cast<std::uint8_t>(v >> 8);
}

}  // namespace

WavWriter::~WavWriter() {
    Close();
}

bool WavWriter::Open(const std::string& path, int rateHz, std::string& error) {
    Close();
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    rateHz_ = rateHz;
    frames_ = 0;
    // Cleared after the Close above, so that an earlier file's failure does not count against the
    // new one.
    failed_ = false;
    WriteHeader();
    return !failed_;
}

std::array<std::uint8_t, 44> WavWriter::Header() const {
    std::array<std::uint8_t, 44> header{};
    // A frame is 4 bytes. The cap is 0xFFFFFFFF less 36, so that the RIFF size below, 36 +
    // dataBytes, still fits in 32 bits however long the sound gets.
    const auto dataBytes =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(frames_ * 4, 0xFFFFFFDBULL));
    std::memcpy(header.data(), "RIFF", 4);
    Put32(&header[4], 36 + dataBytes);
    std::memcpy(&header[8], "WAVEfmt ", 8);
    Put32(&header[16], 16);
    Put16(&header[20], 1);  // PCM
    Put16(&header[22], 2);  // stereo
    Put32(&header[24], static_cast<std::uint32_t>(rateHz_));
    // Bytes a second: 48000 frames of 4 bytes make 192000.
    Put32(&header[28], static_cast<std::uint32_t>(rateHz_) * 4);
    Put16(&header[32], 4);
    Put16(&header[34], 16);
    std::memcpy(&header[36], "data", 4);
    Put32(&header[40], dataBytes);
    return header;
}

void WavWriter::WriteHeader() {
    const std::array<std::uint8_t, 44> header = Header();
    if (std::fwrite(header.data(), 1, header.size(), file_) != header.size()) failed_ = true;
}

void WavWriter::Flush() {
    if (file_ == nullptr) return;
    // The buffered samples go out first, so that the sizes written next do not promise bytes the
    // file lacks.
    std::fflush(file_);
    const std::array<std::uint8_t, 44> header = Header();
    // At its place without moving the stream's own position.
    if (::pwrite(::fileno(file_), header.data(), header.size(), 0) !=
        static_cast<ssize_t>(header.size())) {
        failed_ = true;
    }
}

void WavWriter::Append(const std::int16_t* stereo, std::size_t frames) {
    if (file_ == nullptr || frames == 0) return;
    // WAV is little-endian, as is every machine we build for; write the samples as they are.
    if (std::fwrite(stereo, 4, frames, file_) != frames) failed_ = true;
    frames_ += frames;
}

// May be called again: with no file open it only repeats the last result, which the destructor and
// Open rely on.
bool WavWriter::Close() {
    if (file_ == nullptr) return !failed_;
    if (std::fseek(file_, 0, SEEK_SET) == 0) {
        // Replaces the header Open wrote, whose sizes were those of no frames, with the final
        // ones.
        WriteHeader();
    } else {
        failed_ = true;
    }
    if (std::fclose(file_) != 0) failed_ = true;
    file_ = nullptr;
    return !failed_;
}

}  // namespace hosts
