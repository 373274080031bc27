// A streaming WAV writer: 48 kHz, 16-bit stereo PCM.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

namespace hosts {

class WavWriter {
  public:
    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Opens the file (see OpenTarget) with a header of no sound; false with a message when it
    // cannot.
    bool Open(const std::string& path, int rateHz, std::string& error);
    // Nothing is written after a write has failed.
    void Append(const std::int16_t* stereo, std::size_t frames);
    // Writes the header's sizes; false when anything failed to write.
    bool Close();
    // Writes out what is buffered and a header that counts it, leaving the file open: a file
    // that is never closed is still whole up to here.
    void Flush();
    bool IsOpen() const { return file_ != nullptr; }
    std::uint64_t Frames() const { return frames_; }
    // The first write that failed ("cannot write PATH: CAUSE"); empty while none has.
    const std::string& Failure() const { return failure_; }

  private:
    std::array<std::uint8_t, 44> Header() const;
    void WriteHeader();
    void Fail();
    std::FILE* file_ = nullptr;
    std::string path_;
    int rateHz_ = 48000;
    std::uint64_t frames_ = 0;
    std::string failure_;
};

}  // namespace hosts
