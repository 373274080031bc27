// PNG files through zlib alone, for the program and the web build: indexed screens (exact DAC
// indices and colours) and RGB pictures.
#include "hosts/capture/png.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>

#include "hosts/capture/target.h"
#include "hosts/printable.h"

namespace hosts {

namespace {

void PutWord(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

void SetWord(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

// A chunk: length, type, data, and the CRC of type and data.
void PutChunk(std::vector<std::uint8_t>& out, const char (&type)[5], const std::uint8_t* data,
              std::size_t size) {
    PutWord(out, static_cast<std::uint32_t>(size));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    if (size > 0) out.insert(out.end(), data, data + size);
    const uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(out.size() - start));
    PutWord(out, static_cast<std::uint32_t>(crc));
}

// The rows behind their filter bytes (none: recording writes a picture per retrace, and fast
// compression beats small files here), deflated at level 1 into one IDAT chunk at the end of
// `png`. False when zlib fails.
bool PutImageData(std::vector<std::uint8_t>& png, const std::uint8_t* rows, std::size_t stride,
                  int height) {
    z_stream stream{};
    if (deflateInit(&stream, 1) != Z_OK) return false;
    const auto raw = static_cast<uLong>((stride + 1) * static_cast<std::size_t>(height));
    const std::size_t chunk = png.size();
    png.resize(chunk + 8 + deflateBound(&stream, raw));
    std::copy_n("IDAT", 4, png.begin() + static_cast<std::ptrdiff_t>(chunk + 4));
    stream.next_out = png.data() + chunk + 8;
    stream.avail_out = static_cast<uInt>(png.size() - chunk - 8);
    // A batch of rows at a time: few calls into zlib for small pictures, little memory for
    // large ones.
    std::vector<std::uint8_t> batch;
    batch.reserve(std::max<std::size_t>(64 * 1024, stride + 1));
    int code = Z_OK;
    for (int y = 0; y < height && code == Z_OK;) {
        batch.clear();
        for (; y < height && batch.size() + stride + 1 <= batch.capacity(); ++y) {
            batch.push_back(0);
            const std::uint8_t* row = rows + stride * static_cast<std::size_t>(y);
            batch.insert(batch.end(), row, row + stride);
        }
        stream.next_in = batch.data();
        stream.avail_in = static_cast<uInt>(batch.size());
        code = deflate(&stream, Z_NO_FLUSH);
    }
    if (code == Z_OK) code = deflate(&stream, Z_FINISH);
    const std::size_t packed = stream.total_out;
    deflateEnd(&stream);
    if (code != Z_STREAM_END) return false;
    png.resize(chunk + 8 + packed);
    SetWord(png.data() + chunk, static_cast<std::uint32_t>(packed));
    const uLong crc = crc32(0L, png.data() + chunk + 4, static_cast<uInt>(packed + 4));
    PutWord(png, static_cast<std::uint32_t>(crc));
    return true;
}

}  // namespace

bool EncodePng(int width, int height, bool indexed, const std::uint8_t* rows,
               const std::uint8_t* palette, std::vector<std::uint8_t>& png) {
    png.assign({137, 80, 78, 71, 13, 10, 26, 10});
    std::vector<std::uint8_t> header;
    PutWord(header, static_cast<std::uint32_t>(width));
    PutWord(header, static_cast<std::uint32_t>(height));
    // 8 bits, palette (3) or RGB (2), deflate, adaptive filters, no interlace.
    header.insert(header.end(), {8, static_cast<std::uint8_t>(indexed ? 3 : 2), 0, 0, 0});
    PutChunk(png, "IHDR", header.data(), header.size());
    if (indexed) PutChunk(png, "PLTE", palette, 768);
    const std::size_t stride = static_cast<std::size_t>(width) * (indexed ? 1 : 3);
    if (!PutImageData(png, rows, stride, height)) return false;
    PutChunk(png, "IEND", nullptr, 0);
    return true;
}

bool WritePngFile(const std::string& path, const std::vector<std::uint8_t>& png,
                  std::string& error) {
    // An earlier file is replaced: removed, and a new one made in its place. Emptying a file
    // that holds data (O_TRUNC) makes ext4 write it out when it is closed (its guard for
    // programs that rewrite a file without syncing it): a re-recording into a folder that holds
    // an earlier one then costs almost twice a first one on a quiet disk, and far more on a busy
    // one. Only a regular file this user may write and that has no other name is removed;
    // anything else (a link, a pipe, a device, a file with hard links, one that is read-only) is
    // opened and emptied as OpenTarget does, as before.
    struct stat found {};
    if (::lstat(path.c_str(), &found) == 0 && S_ISREG(found.st_mode) && found.st_nlink == 1 &&
        ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0) {
        ::unlink(path.c_str());  // if it cannot be, OpenTarget opens what is there
    }
    std::string why;
    const int fd = OpenTarget(path, why, {.held = false});
    if (fd < 0) {
        error = CannotWrite(path, why);
        return false;
    }
    for (std::size_t at = 0; at < png.size();) {
        const ssize_t written = ::write(fd, png.data() + at, png.size() - at);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            error = CannotWrite(path, written < 0 ? errno : ENOSPC);
            ::close(fd);
            return false;
        }
        at += static_cast<std::size_t>(written);
    }
    if (::close(fd) != 0) {
        error = CannotWrite(path, errno);
        return false;
    }
    return true;
}

bool WritePng(const std::string& path, int width, int height, bool indexed,
              const std::uint8_t* rows, const std::uint8_t* palette, std::string& error) {
    std::vector<std::uint8_t> png;
    if (!EncodePng(width, height, indexed, rows, palette, png)) {
        error = "zlib could not compress " + Printable(path);
        return false;
    }
    return WritePngFile(path, png, error);
}

}  // namespace hosts
