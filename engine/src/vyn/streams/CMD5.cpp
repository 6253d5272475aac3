/*
 * Computes MD5 digests over data that arrives in pieces. AddData, AddStr and Add all feed Update,
 * which counts the bits and passes each full 64-byte block to Transform, keeping an incomplete
 * tail in mBuffer. GetHash pads the message through the same Update and writes out the state. The
 * digest depends only on the order of the bytes, not on how calls split them. Init must come
 * before the data of a new message.
 */
#include "vyn/streams/CMD5.h"

#include "vyn/streams/Stream.h"

#include <cstring>

namespace qor::vyn {

namespace {

// n must lie between 1 and 31, since a shift by 32 is undefined; the steps use 4 to 23.
inline unsigned int Rotl(unsigned int x, int n) { return (x << n) | (x >> (32 - n)); }

// The round functions in forms with the shortest chain through b, the value
// each step waits on: F as a select, and G as a sum of its two disjoint
// halves, the half without b added before b is known.
inline unsigned int F(unsigned int x, unsigned int y, unsigned int z) { return z ^ (x & (y ^ z)); }
inline unsigned int I(unsigned int x, unsigned int y, unsigned int z) { return y ^ (x | ~z); }

// Keeps the compiler from folding the sum before it into the sum after it:
// left free, it reassociates a + x + ac + f into (f + (a + x)) + ac, which
// puts one more addition on the chain through b in every step.
#if defined(__GNUC__) || defined(__clang__)
#define QOR_MD5_SETTLE(v) __asm__("" : "+r"(v))
#else
// Without the barrier the digest is the same; only the order of the additions may differ.
#define QOR_MD5_SETTLE(v) ((void)0)
#endif

// The message word and the constant go in first: they do not depend on the
// previous step.
#define QOR_MD5_STEP(f, a, b, c, d, x, s, ac)                                                                          \
    a += (x) + (ac);                                                                                                   \
    QOR_MD5_SETTLE(a);                                                                                                 \
    a += f(b, c, d);                                                                                                   \
    a = Rotl(a, s) + b

// H's c ^ d is known before b: taken first, only one operation waits on b.
#define QOR_MD5_STEP_H(a, b, c, d, x, s, ac)                                                                           \
    do {                                                                                                               \
        unsigned int cd = (c) ^ (d);                                                                                   \
        QOR_MD5_SETTLE(cd);                                                                                            \
        a += (x) + (ac);                                                                                               \
        QOR_MD5_SETTLE(a);                                                                                             \
        a += cd ^ (b);                                                                                                 \
        a = Rotl(a, s) + b;                                                                                            \
    } while (0)

// Where d has a 1 bit the result takes b, elsewhere c. The halves share no set bits, so adding
// them never carries and equals an OR: b = 0xAB, c = 0xCD, d = 0xF0 give 0xA0 + 0x0D = 0xAD.
#define QOR_MD5_STEP_G(a, b, c, d, x, s, ac)                                                                           \
    a += (x) + (ac) + ((c) & ~(d));                                                                                    \
    QOR_MD5_SETTLE(a);                                                                                                 \
    a += (b) & (d);                                                                                                    \
    a = Rotl(a, s) + b

// Bytes 01 02 03 04 give 0x04030201 on any host. The casts come before the shifts because a byte
// promoted to int could overflow into the sign bit at << 24.
inline unsigned int LoadLE(const unsigned char* p)
{
    return unsigned(p[0]) | (unsigned(p[1]) << 8) | (unsigned(p[2]) << 16) | (unsigned(p[3]) << 24);
}

inline void StoreLE(unsigned char* p, unsigned int v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

// A multiple of 64, so when mBuffer is empty a full chunk is hashed in place as 16 blocks without
// being copied.
constexpr unsigned int kStreamBlock = 1024;

} // namespace

// mBuffer needs no clearing: a zero count makes Update treat it as empty.
void CMD5::Init()
{
    mCountLow = 0;
    mCountHigh = 0;
    mState[0] = 0x67452301u;
    mState[1] = 0xEFCDAB89u;
    mState[2] = 0x98BADCFEu;
    mState[3] = 0x10325476u;
}

// Reads exactly 64 bytes. The copy into x lets block have any alignment, which matters because
// Update passes pointers into the caller's data.
void CMD5::Transform(const unsigned char* block)
{
    unsigned int x[16];
    std::memcpy(x, block, sizeof x); // little-endian host assumed
    unsigned int a = mState[0], b = mState[1], c = mState[2], d = mState[3];

    // Each step overwrites its first argument, so the roles rotate a, d, c, b instead of the
    // values being moved. The order of steps is fixed, as each needs the result of the one before.
    QOR_MD5_STEP(F, a, b, c, d, x[0], 7, 0xd76aa478);
    QOR_MD5_STEP(F, d, a, b, c, x[1], 12, 0xe8c7b756);
    QOR_MD5_STEP(F, c, d, a, b, x[2], 17, 0x242070db);
    QOR_MD5_STEP(F, b, c, d, a, x[3], 22, 0xc1bdceee);
    QOR_MD5_STEP(F, a, b, c, d, x[4], 7, 0xf57c0faf);
    QOR_MD5_STEP(F, d, a, b, c, x[5], 12, 0x4787c62a);
    QOR_MD5_STEP(F, c, d, a, b, x[6], 17, 0xa8304613);
    QOR_MD5_STEP(F, b, c, d, a, x[7], 22, 0xfd469501);
    QOR_MD5_STEP(F, a, b, c, d, x[8], 7, 0x698098d8);
    QOR_MD5_STEP(F, d, a, b, c, x[9], 12, 0x8b44f7af);
    QOR_MD5_STEP(F, c, d, a, b, x[10], 17, 0xffff5bb1);
    QOR_MD5_STEP(F, b, c, d, a, x[11], 22, 0x895cd7be);
    QOR_MD5_STEP(F, a, b, c, d, x[12], 7, 0x6b901122);
    QOR_MD5_STEP(F, d, a, b, c, x[13], 12, 0xfd987193);
    QOR_MD5_STEP(F, c, d, a, b, x[14], 17, 0xa679438e);
    QOR_MD5_STEP(F, b, c, d, a, x[15], 22, 0x49b40821);

    // The later rounds read the words in other orders, with indices modulo 16: this one starts at
    // 1 and steps by 5, the next starts at 5 and steps by 3, the last starts at 0 and steps by 7.
    QOR_MD5_STEP_G(a, b, c, d, x[1], 5, 0xf61e2562);
    QOR_MD5_STEP_G(d, a, b, c, x[6], 9, 0xc040b340);
    QOR_MD5_STEP_G(c, d, a, b, x[11], 14, 0x265e5a51);
    QOR_MD5_STEP_G(b, c, d, a, x[0], 20, 0xe9b6c7aa);
    QOR_MD5_STEP_G(a, b, c, d, x[5], 5, 0xd62f105d);
    QOR_MD5_STEP_G(d, a, b, c, x[10], 9, 0x02441453);
    QOR_MD5_STEP_G(c, d, a, b, x[15], 14, 0xd8a1e681);
    QOR_MD5_STEP_G(b, c, d, a, x[4], 20, 0xe7d3fbc8);
    QOR_MD5_STEP_G(a, b, c, d, x[9], 5, 0x21e1cde6);
    QOR_MD5_STEP_G(d, a, b, c, x[14], 9, 0xc33707d6);
    QOR_MD5_STEP_G(c, d, a, b, x[3], 14, 0xf4d50d87);
    QOR_MD5_STEP_G(b, c, d, a, x[8], 20, 0x455a14ed);
    QOR_MD5_STEP_G(a, b, c, d, x[13], 5, 0xa9e3e905);
    QOR_MD5_STEP_G(d, a, b, c, x[2], 9, 0xfcefa3f8);
    QOR_MD5_STEP_G(c, d, a, b, x[7], 14, 0x676f02d9);
    QOR_MD5_STEP_G(b, c, d, a, x[12], 20, 0x8d2a4c8a);

    QOR_MD5_STEP_H(a, b, c, d, x[5], 4, 0xfffa3942);
    QOR_MD5_STEP_H(d, a, b, c, x[8], 11, 0x8771f681);
    QOR_MD5_STEP_H(c, d, a, b, x[11], 16, 0x6d9d6122);
    QOR_MD5_STEP_H(b, c, d, a, x[14], 23, 0xfde5380c);
    QOR_MD5_STEP_H(a, b, c, d, x[1], 4, 0xa4beea44);
    QOR_MD5_STEP_H(d, a, b, c, x[4], 11, 0x4bdecfa9);
    QOR_MD5_STEP_H(c, d, a, b, x[7], 16, 0xf6bb4b60);
    QOR_MD5_STEP_H(b, c, d, a, x[10], 23, 0xbebfbc70);
    QOR_MD5_STEP_H(a, b, c, d, x[13], 4, 0x289b7ec6);
    QOR_MD5_STEP_H(d, a, b, c, x[0], 11, 0xeaa127fa);
    QOR_MD5_STEP_H(c, d, a, b, x[3], 16, 0xd4ef3085);
    QOR_MD5_STEP_H(b, c, d, a, x[6], 23, 0x04881d05);
    QOR_MD5_STEP_H(a, b, c, d, x[9], 4, 0xd9d4d039);
    QOR_MD5_STEP_H(d, a, b, c, x[12], 11, 0xe6db99e5);
    QOR_MD5_STEP_H(c, d, a, b, x[15], 16, 0x1fa27cf8);
    QOR_MD5_STEP_H(b, c, d, a, x[2], 23, 0xc4ac5665);

    QOR_MD5_STEP(I, a, b, c, d, x[0], 6, 0xf4292244);
    QOR_MD5_STEP(I, d, a, b, c, x[7], 10, 0x432aff97);
    QOR_MD5_STEP(I, c, d, a, b, x[14], 15, 0xab9423a7);
    QOR_MD5_STEP(I, b, c, d, a, x[5], 21, 0xfc93a039);
    QOR_MD5_STEP(I, a, b, c, d, x[12], 6, 0x655b59c3);
    QOR_MD5_STEP(I, d, a, b, c, x[3], 10, 0x8f0ccc92);
    QOR_MD5_STEP(I, c, d, a, b, x[10], 15, 0xffeff47d);
    QOR_MD5_STEP(I, b, c, d, a, x[1], 21, 0x85845dd1);
    QOR_MD5_STEP(I, a, b, c, d, x[8], 6, 0x6fa87e4f);
    QOR_MD5_STEP(I, d, a, b, c, x[15], 10, 0xfe2ce6e0);
    QOR_MD5_STEP(I, c, d, a, b, x[6], 15, 0xa3014314);
    QOR_MD5_STEP(I, b, c, d, a, x[13], 21, 0x4e0811a1);
    QOR_MD5_STEP(I, a, b, c, d, x[4], 6, 0xf7537e82);
    QOR_MD5_STEP(I, d, a, b, c, x[11], 10, 0xbd3af235);
    QOR_MD5_STEP(I, c, d, a, b, x[2], 15, 0x2ad7d2bb);
    QOR_MD5_STEP(I, b, c, d, a, x[9], 21, 0xeb86d391);

    // Added to the old state rather than stored over it, which chains this block to all earlier
    // ones. Sums wrap modulo 2^32.
    mState[0] += a;
    mState[1] += b;
    mState[2] += c;
    mState[3] += d;
}

#undef QOR_MD5_STEP
#undef QOR_MD5_STEP_G
#undef QOR_MD5_STEP_H
#undef QOR_MD5_SETTLE

void CMD5::Update(const unsigned char* data, unsigned int size)
{
    // Bytes waiting in mBuffer, taken from the bit count before it is updated: after 70 bytes the
    // count is 560, and 560 >> 3 = 70, & 63 = 6.
    unsigned int fill = (mCountLow >> 3) & 63;
    const unsigned int bitsLow = size << 3;
    mCountLow += bitsLow;
    // A sum smaller than what was added means the low word wrapped, so one is carried.
    if (mCountLow < bitsLow) ++mCountHigh;
    // Restores the three bits that size << 3 pushed out: 0x20000000 bytes add 0 to the low word
    // and 1 here, which is 2^32 bits.
    mCountHigh += size >> 29;

    // Whole blocks are folded straight from the input; only the ragged ends
    // pass through the buffer.
    if (fill) {
        const unsigned int take = 64 - fill < size ? 64 - fill : size;
        std::memcpy(mBuffer + fill, data, take);
        data += take;
        size -= take;
        fill += take;
        // Still not a full block, so it waits for more data. With 60 bytes waiting and 10
        // arriving, 4 complete the block and the other 6 end up at the start of mBuffer.
        if (fill < 64) return;
        Transform(mBuffer);
    }
    while (size >= 64) {
        Transform(data);
        data += 64;
        size -= 64;
    }
    if (size) std::memcpy(mBuffer, data, size);
}

void CMD5::AddData(const unsigned char* data, unsigned int size)
{
    if (data && size) Update(data, size);
}

// Without lowerCase, all length bytes are read as they are, zeros included. With it, reading stops
// at the first zero byte and zeros fill the rest, so "Ab" with length 4 is hashed as 61 62 00 00.
// Only ASCII A to Z are folded.
void CMD5::AddStr(const char* text, unsigned int length, bool lowerCase)
{
    if (!text || length == 0) return;
    if (!lowerCase) {
        Update(reinterpret_cast<const unsigned char*>(text), length);
        return;
    }
    // Folded piece by piece through a block on the stack, so any length works
    // and no buffer is shared between callers.
    unsigned char piece[256];
    bool ended = false;
    while (length) {
        const unsigned int n = length < sizeof(piece) ? length : unsigned(sizeof(piece));
        for (unsigned int i = 0; i < n; ++i) {
            // Once the terminator is seen, text is neither read nor advanced again.
            unsigned char c = ended ? 0 : static_cast<unsigned char>(*text++);
            if (c == 0)
                ended = true;
            else if (c >= 'A' && c <= 'Z')
                c = static_cast<unsigned char>(c + ('a' - 'A'));
            piece[i] = c;
        }
        Update(piece, n);
        length -= n;
    }
}

// Returns true only if exactly size bytes were read. After a failure the hash may already include
// part of the data.
bool CMD5::Add(IInputStream* stream, unsigned int size)
{
    if (!stream) return size == 0;
    unsigned char block[kStreamBlock];
    // The strict comparison leaves the last 1 to 1024 bytes for the read below, where a short
    // result is still hashed: 2048 bytes take one turn here and one final read.
    while (size > kStreamBlock) {
        if (stream->Read(block, kStreamBlock) != kStreamBlock) return false;
        Update(block, kStreamBlock);
        size -= kStreamBlock;
    }
    if (size == 0) return true;
    const unsigned int got = stream->Read(block, size);
    // Caps the count so that a stream reporting more than was asked cannot make Update read beyond
    // the block.
    const unsigned int used = got < size ? got : size;
    if (used) Update(block, used);
    return got == size;
}

// Padding goes through Update and changes both count and state, so a second call gives a different
// result. Call Init before hashing again.
void CMD5::GetHash(unsigned char* out)
{
    unsigned char length[8];
    // Saved before padding, because the length must cover the message alone and Update keeps
    // counting.
    StoreLE(length, mCountLow);
    StoreLE(length + 4, mCountHigh);

    static const unsigned char kPadding[64] = {0x80};
    const unsigned int fill = (mCountLow >> 3) & 63;
    // Pads to 56 modulo 64, leaving 8 bytes for the length. It is always 1 to 64 bytes, so the
    // 0x80 marker is always included: fill 55 gives 1, fill 56 gives 64, fill 60 gives 60.
    const unsigned int pad = fill < 56 ? 56 - fill : 120 - fill;
    Update(kPadding, pad);
    Update(length, 8);

    for (int i = 0; i < 4; ++i) StoreLE(out + 4 * i, mState[i]);
}

// Finishes the hash just as the byte version does. Each word ends up equal to the matching mState
// word, whatever the host's byte order.
void CMD5::GetHash(THashValue<4>& out)
{
    unsigned char bytes[16];
    GetHash(bytes);
    for (int i = 0; i < 4; ++i) out.mWords[i] = LoadLE(bytes + 4 * i);
}

void ComputeMD5(const unsigned char* data, unsigned int size, THashValue<4>& out)
{
    CMD5 md5;
    md5.AddData(data, size);
    md5.GetHash(out);
}

} // namespace qor::vyn
