// libFuzzer target: bytes arriving on a stream socket in arbitrary chunks
// into its receive buffer, read back in arbitrary amounts: every byte comes
// out once and in order, nothing is touched outside the block, and the
// block never grows beyond what is unread plus the largest chunk.
//
// Input: pairs of (chunk length, read length) bytes, then the stream.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sal/net/socket/CNetRecvBuffer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) return 0;
    const std::size_t pairs = (data[0] % 32) + 1;
    if (size < 1 + pairs * 2) return 0;
    const std::uint8_t* plan = data + 1;
    const std::uint8_t* stream = plan + pairs * 2;
    const std::size_t streamSize = size - 1 - pairs * 2;

    qor::sal::CNetRecvBuffer buffer;
    std::vector<std::uint8_t> out;
    std::size_t in = 0;
    for (std::size_t step = 0; in < streamSize || buffer.GetWrittenData() > 0; ++step) {
        if (step > 4 * (streamSize + 64)) std::abort(); // no progress
        const std::size_t p = step % pairs;
        std::size_t chunk = plan[p * 2] + 1u;
        if (chunk > streamSize - in) chunk = streamSize - in;
        if (!buffer.SpaceNeeded(static_cast<std::int32_t>(chunk))) std::abort();
        if (chunk > 0) {
            std::uint8_t* at = buffer.WriteBufferPtr();
            if (!at || buffer.FreeSize() < static_cast<std::int32_t>(chunk)) std::abort();
            std::memcpy(at, stream + in, chunk);
            buffer.SetWrittenData(static_cast<std::int32_t>(chunk));
            in += chunk;
        }
        buffer.SetWrittenData(-1);
        buffer.SetWrittenData(buffer.FreeSize() + 1);
        std::uint8_t read[256];
        const std::int32_t want = plan[p * 2 + 1] ? plan[p * 2 + 1] : 1;
        const std::int32_t got = buffer.ReadData(read, want);
        if (got < 0 || got > want) std::abort();
        out.insert(out.end(), read, read + got);
        if (buffer.GetCapacity() > static_cast<std::int32_t>(streamSize) + 256) std::abort();
    }
    if (out.size() != streamSize || (streamSize && std::memcmp(out.data(), stream, streamSize) != 0)) std::abort();
    return 0;
}
