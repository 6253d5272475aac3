/*
 * Computes SHA-1 digests of data that arrives in pieces. Update tops up a part-filled buffer, then
 * sends whole 64-byte blocks through Blocks, which picks the processor's SHA instructions or the
 * portable rounds in Block; both advance the same five state words. Finish sends the padding
 * through Update too and reads the digest from the state, so an object serves one message. The
 * switch that allows the instructions is shared by all objects.
 */
#include "SysInfoLib/Sha1.h"

#include <algorithm>
#include <cstring>
#include <utility>

#if defined(__x86_64__) && (defined(__clang__) || defined(__GNUC__))
#include <cpuid.h>
#include <immintrin.h>
#define QOR_SHA1_X86 1
#endif

namespace qor::sysinfo {

namespace {

// `n` must lie between 1 and 31, as a shift by 32 is undefined; the calls here use 1, 5 and 30.
constexpr std::uint32_t Rotl(std::uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

#ifdef QOR_SHA1_X86
// Asked once and kept. SSE4.1 is required besides SHA because ShaExtensionBlocks takes its last
// word out with _mm_extract_epi32.
bool HasShaExtensions()
{
    // CPUID leaf 7, EBX bit 29: SHA; leaf 1, ECX bit 19: SSE4.1.
    static const bool has = [] {
        unsigned a = 0, b = 0, c = 0, d = 0;
        if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & (1u << 19))) return false;
        if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
        return (b & (1u << 29)) != 0;
    }();
    return has;
}

// One group of four rounds, `G` from 0 to 19, unrolled at compile time so
// that each group's round function and schedule slots are constants.
template <int G>
__attribute__((target("sha,sse4.1"), always_inline)) inline void Group(__m128i& abcd, __m128i& e, __m128i& previous,
                                                                       __m128i* w)
{
    // Group 0 gets its e with the first words already added by the caller. Later groups derive it
    // from the state before the preceding group, still held in `previous`.
    if constexpr (G > 0) e = _mm_sha1nexte_epu32(previous, w[G % 4]);
    previous = abcd;
    // G / 5 selects the round function and constant: groups 0 to 4, which are rounds 0 to 19, use
    // 0, and groups 15 to 19 use 3.
    abcd = _mm_sha1rnds4_epu32(abcd, e, G / 5);
    // The slot just used is overwritten with the words needed four groups later: group 0 turns
    // words 0 to 3 into 16 to 19. The last four groups need no further words.
    if constexpr (G + 4 < 20)
        w[G % 4] = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(w[G % 4], w[(G + 1) % 4]), w[(G + 2) % 4]),
                                      w[(G + 3) % 4]);
}

template <int... G>
__attribute__((target("sha,sse4.1"), always_inline)) inline void Groups(__m128i& abcd, __m128i& e, __m128i& previous,
                                                                        __m128i* w, std::integer_sequence<int, G...>)
{
    (Group<G>(abcd, e, previous, w), ...);
}

// The blocks through the SHA instructions: twenty groups of four rounds,
// the message schedule four words at a time.
__attribute__((target("sha,sse4.1"))) void ShaExtensionBlocks(std::uint32_t* state, const std::uint8_t* data,
                                                              std::size_t count)
{
    // The mask reverses all 16 bytes, which makes the big-endian words native and puts the first
    // one in the top lane, where the instructions expect it.
    const __m128i byteSwap = _mm_set_epi64x(0x0001020304050607ll, 0x08090a0b0c0d0e0fll);
    // 0x1B reverses the four state words, so a sits in the top lane; the same shuffle restores the
    // order when they are stored.
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
    __m128i e0 = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
    for (; count; --count, data += 64) {
        const __m128i abcdSaved = abcd, e0Saved = e0;
        __m128i w[4];
        for (int i = 0; i < 4; ++i)
            w[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)), byteSwap);
        __m128i e = _mm_add_epi32(e0, w[0]);
        __m128i previous = abcd;
        Groups(abcd, e, previous, w, std::make_integer_sequence<int, 20>());
        // `previous` holds the state before the last group, whose rotated a is the final e; the e
        // from the block's start is added to it.
        e0 = _mm_sha1nexte_epu32(previous, e0Saved);
        abcd = _mm_add_epi32(abcd, abcdSaved);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
    state[4] = static_cast<std::uint32_t>(_mm_extract_epi32(e0, 3));
}
#endif

bool sAllowShaExtensions = true;

} // namespace

void CSha1::AllowShaExtensions(bool allow) { sAllowShaExtensions = allow; }

bool CSha1::UsesShaExtensions()
{
#ifdef QOR_SHA1_X86
    return sAllowShaExtensions && HasShaExtensions();
#else
    return false;
#endif
}

void CSha1::Blocks(const std::uint8_t* blocks, std::size_t count)
{
#ifdef QOR_SHA1_X86
    if (UsesShaExtensions()) {
        ShaExtensionBlocks(mState, blocks, count);
        return;
    }
#endif
    for (; count; --count, blocks += 64) Block(blocks);
}

void CSha1::Block(const std::uint8_t* block)
{
    std::uint32_t w[80];
    // Words are built byte by byte, high byte first, so neither the machine's byte order nor the
    // block's alignment matters.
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
        // With 60 bytes buffered and 10 given, 4 complete the block and the other 6 go on to the
        // code below.
        const std::size_t n = std::min(size, sizeof mBuffer - mBuffered);
        std::memcpy(mBuffer + mBuffered, p, n);
        mBuffered += n;
        p += n;
        size -= n;
        if (mBuffered < sizeof mBuffer) return;
        Blocks(mBuffer, 1);
        mBuffered = 0;
    }
    // Whole blocks are hashed straight from the caller's memory; only the rest is copied. Of 200
    // bytes, 192 pass as three blocks and 8 are kept.
    Blocks(p, size / 64);
    p += size / 64 * 64;
    size %= 64;
    if (size) {
        std::memcpy(mBuffer, p, size);
        mBuffered = size;
    }
}

CSha1::TDigest CSha1::Finish()
{
    // Taken before the padding goes through Update, which adds to mTotal.
    const std::uint64_t bits = mTotal * 8;
    // The padding: a one bit, zeros up to 8 bytes before a block's end, the
    // length in bits.
    std::uint8_t pad[72] = {0x80};
    // This count includes the leading 0x80 byte. With 3 bytes buffered it is 53, and 3 + 53 + 8
    // fills one block; with 60 it is also 60, and the padding runs on to 128. The largest case, 56
    // buffered, gives 64 + 8, the full size of `pad`.
    const std::size_t zeros = (mBuffered < 56 ? 56 : 120) - mBuffered;
    for (int i = 0; i < 8; ++i) pad[zeros + i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    Update(pad, zeros + 8);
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
