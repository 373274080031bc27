// A streaming WAV writer: 48 kHz, 16-bit stereo PCM.
#include "capture/private/wav.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "capture/private/target.h"

namespace hosts {

namespace {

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
    file_ = OpenTargetStream(path, "wb", error);
    if (file_ == nullptr) return false;
    path_ = path;
    rateHz_ = rateHz;
    frames_ = 0;
    failure_.clear();
    WriteHeader();
    if (!failure_.empty()) error = failure_;
    return failure_.empty();
}

void WavWriter::Fail() {
    if (failure_.empty()) failure_ = CannotWrite(path_, errno != 0 ? errno : EIO);
}

std::array<std::uint8_t, 44> WavWriter::Header() const {
    std::array<std::uint8_t, 44> header{};
    const auto dataBytes =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(frames_ * 4, 0xFFFFFFDBULL));
    std::memcpy(header.data(), "RIFF", 4);
    Put32(&header[4], 36 + dataBytes);
    std::memcpy(&header[8], "WAVEfmt ", 8);
    Put32(&header[16], 16);
    Put16(&header[20], 1);  // PCM
    Put16(&header[22], 2);  // stereo
    Put32(&header[24], static_cast<std::uint32_t>(rateHz_));
    Put32(&header[28], static_cast<std::uint32_t>(rateHz_) * 4);
    Put16(&header[32], 4);
    Put16(&header[34], 16);
    std::memcpy(&header[36], "data", 4);
    Put32(&header[40], dataBytes);
    return header;
}

void WavWriter::WriteHeader() {
    const std::array<std::uint8_t, 44> header = Header();
    if (std::fwrite(header.data(), 1, header.size(), file_) != header.size()) Fail();
}

void WavWriter::Flush() {
    if (file_ == nullptr) return;
    if (std::fflush(file_) != 0) Fail();
    const std::array<std::uint8_t, 44> header = Header();
    // At its place without moving the stream's own position.
    if (::pwrite(::fileno(file_), header.data(), header.size(), 0) !=
        static_cast<ssize_t>(header.size())) {
        Fail();
    }
}

void WavWriter::Append(const std::int16_t* stereo, std::size_t frames) {
    if (file_ == nullptr || frames == 0 || !failure_.empty()) return;
    // WAV is little-endian, as is every machine we build for; write the samples as they are.
    const std::size_t written = std::fwrite(stereo, 4, frames, file_);
    frames_ += written;  // the header counts what the file holds
    if (written != frames) Fail();
}

bool WavWriter::Close() {
    if (file_ == nullptr) return failure_.empty();
    if (std::fflush(file_) != 0) Fail();
    const int fd = ::fileno(file_);
    if (!failure_.empty()) {
        // Some sound never reached the file: the header counts what did.
        struct stat info {};
        if (::fstat(fd, &info) == 0 && info.st_size >= 44) {
            frames_ = std::min<std::uint64_t>(frames_, (info.st_size - 44) / 4);
        }
    }
    // At its place, past a stream that may still hold what could not be written.
    const std::array<std::uint8_t, 44> header = Header();
    if (::pwrite(fd, header.data(), header.size(), 0) != static_cast<ssize_t>(header.size())) {
        Fail();
    }
    if (std::fclose(file_) != 0) Fail();
    file_ = nullptr;
    return failure_.empty();
}

}  // namespace hosts
