/*
 * Writes 8-bit RGB or RGBA pixels as a PNG file. The pixels come as tightly packed rows of width *
 * channels bytes, top row first. encode builds the whole file in memory: the signature, then
 * chunks of length, type, data and CRC, with all rows compressed by zlib into a single IDAT chunk.
 * writePngFile then writes the bytes, retrying interrupted writes, syncs them to disk, and deletes
 * the file if any step fails.
 */
#include "render/picture_file.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace kivhost::render {

namespace {

// Big-endian, as PNG stores its integers: 0x01020304 gives the bytes 1, 2, 3, 4.
void putU32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t(v >> shift));
}

void chunk(std::vector<std::uint8_t>& out, const char type[4], const std::uint8_t* data, std::size_t size)
{
    putU32(out, std::uint32_t(size));
    // The CRC covers the type and the data but not the length, so it starts after the length.
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    if (size) out.insert(out.end(), data, data + size);
    const uLong crc = crc32(0L, out.data() + start, uInt(out.size() - start));
    putU32(out, std::uint32_t(crc));
}

// The whole file in memory: signature, header, the compressed rows (filter "none"), end.
bool encode(int width, int height, int channels, const std::uint8_t* pixels, std::vector<std::uint8_t>& out)
{
    static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    out.assign(signature, signature + 8);
    std::vector<std::uint8_t> header;
    putU32(header, std::uint32_t(width));
    putU32(header, std::uint32_t(height));
    header.push_back(8);                          // bit depth
    header.push_back(channels == 4 ? 6 : 2);      // colour type: RGBA or RGB
    header.insert(header.end(), {0, 0, 0});       // deflate, adaptive filters, no interlace
    chunk(out, "IHDR", header.data(), header.size());

    const std::size_t row = std::size_t(width) * std::size_t(channels);
    std::vector<std::uint8_t> raw;
    raw.reserve((row + 1) * std::size_t(height));
    for (int y = 0; y < height; ++y) {
        // Each row starts with filter byte 0, meaning the row is stored unfiltered.
        raw.push_back(0);
        const std::uint8_t* r = pixels + row * std::size_t(y);
        raw.insert(raw.end(), r, r + row);
    }
    // compressBound gives the worst-case output size; compress2 then lowers packedSize to the real
    // size.
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::vector<std::uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 6) != Z_OK) return false;
    chunk(out, "IDAT", packed.data(), packedSize);
    chunk(out, "IEND", nullptr, 0);
    return true;
}

}  // namespace

bool writePngFile(const std::string& path, int width, int height, int channels, const std::uint8_t* pixels,
                  std::string& error)
{
    std::vector<std::uint8_t> bytes;
    // The size is checked before encoding. A 2 by 2 RGB picture gives 2 * (1 + 6) = 14 raw bytes
    // to compress.
    if (width < 1 || height < 1 || (channels != 3 && channels != 4) || !encode(width, height, channels, pixels, bytes)) {
        error = "cannot encode the picture for \"" + path + "\"";
        return false;
    }
    // An existing file is truncated. The mode 0666 is further reduced by the process umask.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = "cannot write \"" + path + "\": " + std::strerror(errno);
        return false;
    }
    int failure = 0;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A write interrupted by a signal is retried. A write that returns 0 counts as EIO, so the
        // loop cannot spin forever.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            failure = n < 0 ? errno : EIO;
            break;
        }
        done += std::size_t(n);
    }
    // A full disk may only show when the data reaches it.
    if (!failure && ::fdatasync(fd) != 0 && errno != EINVAL && errno != EROFS) failure = errno;
    if (::close(fd) != 0 && !failure && errno != EINTR) failure = errno;
    if (failure) {
        ::unlink(path.c_str());
        error = "cannot write \"" + path + "\": " + std::strerror(failure);
        return false;
    }
    return true;
}

}  // namespace kivhost::render
