#include "SysInfoLib/Sha1.h"

#include <algorithm>
#include <cstring>

namespace qor::sysinfo {

namespace {

constexpr std::uint32_t Rotl(std::uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

} // namespace

void CSha1::Block(const std::uint8_t* block)
{
    std::uint32_t w[80];
    for (int i = 0; i < 16; ++i)
        w[i] = (std::uint32_t(block[4 * i]) << 24) | (std::uint32_t(block[4 * i + 1]) << 16) |
               (std::uint32_t(block[4 * i + 2]) << 8) | std::uint32_t(block[4 * i + 3]);
    for (int i = 16; i < 80; ++i) w[i] = Rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    std::uint32_t a = mState[0], b = mState[1], c = mState[2], d = mState[3], e = mState[4];
    for (int i = 0; i < 80; ++i) {
        std::uint32_t f, k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999u;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1u;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDCu;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6u;
        }
        const std::uint32_t t = Rotl(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = Rotl(b, 30);
        b = a;
        a = t;
    }
    mState[0] += a;
    mState[1] += b;
    mState[2] += c;
    mState[3] += d;
    mState[4] += e;
}

void CSha1::Update(const void* data, std::size_t size)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    mTotal += size;
    if (mBuffered) {
        const std::size_t n = std::min(size, sizeof mBuffer - mBuffered);
        std::memcpy(mBuffer + mBuffered, p, n);
        mBuffered += n;
        p += n;
        size -= n;
        if (mBuffered < sizeof mBuffer) return;
        Block(mBuffer);
        mBuffered = 0;
    }
    for (; size >= 64; p += 64, size -= 64) Block(p);
    if (size) {
        std::memcpy(mBuffer, p, size);
        mBuffered = size;
    }
}

CSha1::TDigest CSha1::Finish()
{
    const std::uint64_t bits = mTotal * 8;
    const std::uint8_t one = 0x80;
    Update(&one, 1);
    const std::uint8_t zero = 0;
    while (mBuffered != 56) Update(&zero, 1);
    std::uint8_t length[8];
    for (int i = 0; i < 8; ++i) length[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    Update(length, 8);
    TDigest digest;
    for (int i = 0; i < 20; ++i) digest[i] = static_cast<std::uint8_t>(mState[i / 4] >> (24 - 8 * (i % 4)));
    return digest;
}

CSha1::TDigest CSha1::Of(const void* data, std::size_t size)
{
    CSha1 sha;
    sha.Update(data, size);
    return sha.Finish();
}

} // namespace qor::sysinfo
