#pragma once
// The one-byte payload scrambler of the engine's message protocol.
//
// Every payload byte of a frame is XORed with one key byte; the header never
// is. This is kept only so that peers which already speak the protocol can
// still read our frames: it is NOT security. Anyone who sees one frame can
// recover the key, and nothing here authenticates a peer or protects data.
//
// The key is a setting (NetScrambleKey.h): a scrambler takes the value in
// force when it is made, and both ends of a socket must hold the same one.

#include <cstdint>
#include <cstring>

namespace qor::vyn {

class CEncriptaDesEncripta {
public:
    // Takes the key byte in force now (GetNetScrambleKey).
    CEncriptaDesEncripta();
    explicit CEncriptaDesEncripta(std::uint8_t key) : mKey(key) {}

    std::uint8_t GetKey() const { return mKey; }

    // Writes dst[i] = src[i] ^ key for i in 0 .. count - 1 and answers true.
    // dst and src may be the same buffer. Writes nothing and answers false
    // when dst or src is null, count < 1 or count > dstSize: a caller must
    // not send bytes that were never scrambled.
    [[nodiscard, gnu::always_inline]] bool Encripta(std::uint8_t* dst, std::int32_t dstSize, const std::uint8_t* src,
                                                    std::int32_t count) const
    {
        return XorWithKey(dst, dstSize, src, count);
    }
    // The same transform, which undoes Encripta with the same key.
    [[nodiscard]] bool DesEncripta(std::uint8_t* dst, std::int32_t dstSize, const std::uint8_t* src,
                                   std::int32_t count) const
    {
        return XorWithKey(dst, dstSize, src, count);
    }

private:
    // Compatibility only, not protection: see above. Always inline, since
    // every frame sent and received passes through it and for a small
    // payload the call would cost as much as the bytes.
    [[gnu::always_inline]] bool XorWithKey(std::uint8_t* dst, std::int32_t dstSize, const std::uint8_t* src,
                                           std::int32_t count) const
    {
        if (!dst || !src || count < 1 || count > dstSize) return false;
        // The key is held in a register: a store through dst could
        // otherwise change it for all the compiler knows.
        const std::uint8_t key = mKey;
        std::int32_t i = 0;
        // Blocks of sixteen bytes, each read before it is written, which is
        // right in place and between separate buffers; buffers that partly
        // overlap keep the byte order of the plain loop below. The loops are
        // spelled out (four blocks a step while 64 bytes remain, then one)
        // so that a short payload runs straight through them instead of
        // through the set-up of a vectorised loop.
        const auto d = reinterpret_cast<std::uintptr_t>(dst);
        const auto s = reinterpret_cast<std::uintptr_t>(src);
        const auto n = static_cast<std::uintptr_t>(count);
        if (d == s || d + n <= s || s + n <= d) {
            const TBlock wide = TBlock{} + key;
#pragma clang loop vectorize(disable) unroll(disable)
            for (; count - i >= 64; i += 64) {
                TBlock block[4];
                std::memcpy(block, src + i, sizeof block);
                for (TBlock& b : block) b ^= wide;
                std::memcpy(dst + i, block, sizeof block);
            }
#pragma clang loop vectorize(disable) unroll(disable)
            for (; count - i >= 16; i += 16) {
                TBlock block;
                std::memcpy(&block, src + i, sizeof block);
                block ^= wide;
                std::memcpy(dst + i, &block, sizeof block);
            }
            if (count - i >= 8) {
                std::uint64_t word;
                std::memcpy(&word, src + i, sizeof word);
                word ^= key * 0x0101010101010101ull;
                std::memcpy(dst + i, &word, sizeof word);
                i += 8;
            }
        }
#pragma clang loop vectorize(disable) unroll(disable)
        for (; i < count; ++i) dst[i] = static_cast<std::uint8_t>(src[i] ^ key);
        return true;
    }

    // Sixteen key bytes at once (a clang and GCC vector type).
    using TBlock = std::uint8_t __attribute__((vector_size(16)));

    std::uint8_t mKey;
};

} // namespace qor::vyn
