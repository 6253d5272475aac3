#pragma once
// THashValue<N>: a digest kept as N unsigned 32-bit words and nothing else
// (N = 4 for MD5, N = 5 for the graphics cache key).
//
// Byte order: digest byte 4k + j is bits 8j..8j+7 of word k (little-endian
// words), so the 16 bytes of a THashValue<4> in memory are the digest bytes
// in printed order; files store those bytes as they are. FromBytes/ToBytes
// do the conversion explicitly for readers and writers.
//
// Order (every sorted table keyed by digests depends on it): word 0 first,
// each word compared as an unsigned number. This is not the order of the
// digest bytes one by one: word 0 holds bytes 3, 2, 1, 0 from most to least
// significant.
//
// The all-zero value means "no digest". There is no text form.

#include <compare>

namespace qor::vyn {

template <unsigned int N> struct THashValue {
    static_assert(N > 0, "a hash value holds at least one word");
    static constexpr unsigned int kWords = N;
    static constexpr unsigned int kBytes = 4 * N;

    unsigned int mWords[N] = {};

    // Defaulted comparisons work word by word from word 0 on, each word as an
    // unsigned number: exactly the order described above.
    bool operator==(const THashValue&) const = default;
    std::strong_ordering operator<=>(const THashValue&) const = default;

    bool IsZero() const
    {
        for (unsigned int i = 0; i < N; ++i)
            if (mWords[i]) return false;
        return true;
    }
    void Clear()
    {
        for (unsigned int i = 0; i < N; ++i) mWords[i] = 0;
    }

    // bytes: 4 * N digest bytes in printed order (not null).
    static THashValue FromBytes(const unsigned char* bytes)
    {
        THashValue v;
        for (unsigned int k = 0; k < N; ++k)
            v.mWords[k] = static_cast<unsigned int>(bytes[4 * k]) | static_cast<unsigned int>(bytes[4 * k + 1]) << 8 |
                          static_cast<unsigned int>(bytes[4 * k + 2]) << 16 |
                          static_cast<unsigned int>(bytes[4 * k + 3]) << 24;
        return v;
    }
    // out: room for 4 * N bytes.
    void ToBytes(unsigned char* out) const
    {
        for (unsigned int k = 0; k < N; ++k)
            for (unsigned int j = 0; j < 4; ++j) out[4 * k + j] = static_cast<unsigned char>(mWords[k] >> (8 * j));
    }
};

} // namespace qor::vyn
