// libFuzzer target: any datagram on a ping socket, with and without an IPv4
// header in front, judged as the reply to a request: never read beyond the
// datagram, and an accepted one really carries an echo reply of that
// sequence where the header says.
//
// Input: byte 0 picks the mode, the rest is the datagram.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "sal/net/posix/CNetPing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > 4096) return 0;
    const bool raw = (data[0] & 1) != 0;
    const std::uint8_t* datagram = data + 1;
    const auto length = static_cast<std::int32_t>(size - 1);
    // A private copy, so the sanitizer sees a read past the datagram.
    auto* copy = static_cast<std::uint8_t*>(std::malloc(size));
    if (!copy) return 0;
    std::memcpy(copy, datagram, size - 1);
    const std::uint16_t id = 0x4242, seq = 7;
    if (qor::sal::IsEchoReply(copy, length, raw, raw, id, seq)) {
        const std::int32_t at = raw ? (copy[0] & 0x0F) * 4 : 0;
        std::uint16_t got;
        std::memcpy(&got, copy + at + 6, 2);
        if (at + 8 > length || copy[at] != 0 || got != seq) std::abort();
    }
    std::free(copy);
    return 0;
}
