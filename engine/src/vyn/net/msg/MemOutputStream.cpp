// The output stream over caller-provided memory.
#include "vyn/net/msg/MemOutputStream.h"

#include <cstring>

namespace qor::vyn {

// Fills a caller's fixed block from mPosition on: Write takes what fits, so 16 bytes into 10 free
// ones returns 10, while Advance moves fully or not at all.
unsigned int CMemOutputStream::Write(const void* buffer, unsigned int count)
{
    const std::uint32_t room = static_cast<std::uint32_t>(FreeSize());
    const std::uint32_t n = count < room ? count : room;
    if (n == 0 || !buffer) return 0;
    std::memcpy(mBuffer + mPosition, buffer, n);
    mPosition += static_cast<std::int32_t>(n);
    return n;
}

bool CMemOutputStream::Advance(std::int32_t n)
{
    if (n < 0 || n > FreeSize()) return false;
    mPosition += n;
    return true;
}

} // namespace qor::vyn
