// libFuzzer target: the compressed stream reader over untrusted bytes in
// memory. The first input byte picks the sizes of the reads, so every path
// of Read (buffered, straight into the caller's memory, short blocks) is hit.
#include "vyn/streams/CompressedInputStream.h"
#include "vyn/streams/MemInputStream.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Room for reads larger than the largest block, so whole blocks are decoded
// straight into it.
constexpr unsigned int kLargestRead = 3u << 20;

unsigned int ReadSize(std::uint8_t pattern, unsigned int turn)
{
    static const unsigned int sizes[] = {1, 7, 255, 4096, 65537, kLargestRead};
    return sizes[(pattern + turn * (pattern >> 4 | 1)) % 6];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > 0xFFFFFFFFu) return 0;
    static std::vector<unsigned char> buffer(kLargestRead);
    const std::uint8_t pattern = data[0];
    qor::vyn::CMemInputStream source(data + 1, static_cast<unsigned int>(size - 1));
    qor::vyn::CCompressedInputStream reader(&source);

    unsigned long long total = 0;
    for (unsigned int turn = 0;; ++turn) {
        const unsigned int want = ReadSize(pattern, turn);
        const unsigned int got = reader.Read(buffer.data(), want);
        if (got > want) std::abort();
        if (got == 0) break;
        total += got;
    }
    // Every block decodes to at most B bytes and costs at least 5 input bytes.
    if (total > (static_cast<unsigned long long>(size) / 5 + 1) * reader.GetBlockSize()) std::abort();
    if (reader.Read(buffer.data(), 16) != 0) std::abort();

    // Re-attaching reuses the buffers; the same input reads the same way.
    qor::vyn::CMemInputStream again(data + 1, static_cast<unsigned int>(size - 1));
    static_cast<void>(reader.Reset(&again));
    while (reader.Read(buffer.data(), 4096) != 0) {}
    return 0;
}
