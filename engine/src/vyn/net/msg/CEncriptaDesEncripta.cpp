// The payload scrambler: one XOR with the key byte per payload byte.
#include "vyn/net/msg/CEncriptaDesEncripta.h"

#include "vyn/net/msg/NetScrambleKey.h"

namespace qor::vyn {

namespace {

// Compatibility only, not protection: see the header.
bool XorWithKey(std::uint8_t key, std::uint8_t* dst, std::int32_t dstSize, const std::uint8_t* src, std::int32_t count)
{
    if (!dst || !src || count < 1 || count > dstSize) return false;
    for (std::int32_t i = 0; i < count; ++i) dst[i] = static_cast<std::uint8_t>(src[i] ^ key);
    return true;
}

} // namespace

CEncriptaDesEncripta::CEncriptaDesEncripta() : mKey(GetNetScrambleKey()) {}

bool CEncriptaDesEncripta::Encripta(std::uint8_t* dst, std::int32_t dstSize, const std::uint8_t* src,
                                    std::int32_t count) const
{
    return XorWithKey(mKey, dst, dstSize, src, count);
}

bool CEncriptaDesEncripta::DesEncripta(std::uint8_t* dst, std::int32_t dstSize, const std::uint8_t* src,
                                       std::int32_t count) const
{
    return XorWithKey(mKey, dst, dstSize, src, count);
}

} // namespace qor::vyn
