// A PNG writer of RGBA images: signature, IHDR, one IDAT, IEND.
#include "sal/app/PngWriter.h"

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "sal/libc/stringOps.h"
#include "vyn/mem/memory.h"

namespace qor::sal::app {

namespace {

// Encodes 8-bit RGBA pixels into a PNG held in memory, then puts it on disk in one go. WritePng
// copies the rows into a buffer with a filter byte before each, deflates that buffer through zlib,
// and passes the result to WriteChunk, which frames and checksums each chunk with Put32's help.
// The output goes to a temporary file that takes the final name only once everything has been
// written and closed.
constexpr std::uint64_t kMaxRawBytes = 256u << 20;

// PNG stores its integers most significant byte first, whatever the machine's order: 960 (0x3C0)
// becomes 00 00 03 C0.
void Put32(unsigned char* p, std::uint32_t v)
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

// Length, type, data and the CRC of type and data.
bool WriteChunk(std::FILE* file, const char* type, const unsigned char* data, std::uint32_t length)
{
    unsigned char head[8];
    Put32(head, length);
    std::memcpy(head + 4, type, 4);
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, head + 4, 4);
    // An empty chunk must skip this call: given a null buffer, zlib's crc32 returns its starting
    // value, which would discard the checksum of the type.
    if (length) crc = crc32(crc, data, length);
    unsigned char tail[4];
    Put32(tail, static_cast<std::uint32_t>(crc));
    return std::fwrite(head, 1, 8, file) == 8 && (length == 0 || std::fwrite(data, 1, length, file) == length) &&
           std::fwrite(tail, 1, 4, file) == 4;
}

} // namespace

bool WritePng(const char* path, const unsigned char* pixels, int width, int height, bool bottomUp)
{
    if (!path || !*path || !pixels || width <= 0 || height <= 0) return false;
    // The extra byte holds the row's filter type: a 960 by 640 image has rows of 3841 bytes,
    // 2458240 in all.
    const std::uint64_t rowBytes = static_cast<std::uint64_t>(width) * 4u + 1u;
    const std::uint64_t rawBytes = rowBytes * static_cast<std::uint64_t>(height);
    // The cap also keeps the narrowing casts below lossless, since they pass this size on as
    // 32-bit values.
    if (rawBytes > kMaxRawBytes) return false;

    // Each row: filter 0 and the row's bytes, top row first.
    auto* raw =
        static_cast<unsigned char*>(vyn::mem::Alloc(static_cast<unsigned int>(rawBytes), vyn::mem::kDefaultCategory));
    if (!raw) return false;
    for (int y = 0; y < height; ++y) {
        // With bottomUp, as for pixels read back from OpenGL, output row 0 of a 640-row image
        // comes from source row 639.
        const int source = bottomUp ? height - 1 - y : y;
        unsigned char* row = raw + rowBytes * static_cast<std::uint64_t>(y);
        row[0] = 0;
        std::memcpy(row + 1, pixels + static_cast<std::uint64_t>(source) * width * 4u, rowBytes - 1);
    }
    // The worst-case size, so compress2 cannot run out of room; it then replaces packedBytes with
    // the size really used.
    uLongf packedBytes = compressBound(static_cast<uLong>(rawBytes));
    auto* packed = static_cast<unsigned char*>(
        vyn::mem::Alloc(static_cast<unsigned int>(packedBytes), vyn::mem::kDefaultCategory));
    bool ok = packed && compress2(packed, &packedBytes, raw, static_cast<uLong>(rawBytes), 6) == Z_OK;
    vyn::mem::Free(raw);

    char temp[1024];
    ok = ok && StrCopy(temp, sizeof(temp), path, -1) && StrCat(temp, sizeof(temp), ".tmp", -1);
    std::FILE* file = ok ? std::fopen(temp, "wb") : nullptr;
    if (file) {
        static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
        unsigned char header[13];
        Put32(header, static_cast<std::uint32_t>(width));
        Put32(header + 4, static_cast<std::uint32_t>(height));
        header[8] = 8;  // bits per sample
        header[9] = 6;  // RGBA
        header[10] = 0; // deflate
        header[11] = 0; // adaptive filtering (every row filter 0)
        header[12] = 0; // no interlace
        bool written = std::fwrite(kSignature, 1, 8, file) == 8 && WriteChunk(file, "IHDR", header, 13) &&
                       WriteChunk(file, "IDAT", packed, static_cast<std::uint32_t>(packedBytes)) &&
                       WriteChunk(file, "IEND", nullptr, 0);
        // The close comes first so that it happens even after a failed write; it also flushes
        // buffered data, so its own failure counts.
        written = (std::fclose(file) == 0) && written;
        ok = written && std::rename(temp, path) == 0;
        if (!ok) std::remove(temp);
    } else {
        ok = false;
    }
    if (packed) vyn::mem::Free(packed);
    return ok;
}

} // namespace qor::sal::app
