#include "vyn/strings/crc32.h"

#include <cstdint>
#include <cstring>

#include "TextWords.h"

namespace qor::vyn {

namespace {

constexpr TCRC32Tables MakeTables()
{
    TCRC32Tables t{};
    for (unsigned int i = 0; i < 256; ++i) {
        unsigned int c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : (c >> 1);
        t.mT[0][i] = c;
    }
    for (int k = 1; k < 16; ++k)
        for (unsigned int i = 0; i < 256; ++i) {
            const unsigned int prev = t.mT[k - 1][i];
            t.mT[k][i] = (prev >> 8) ^ t.mT[0][prev & 0xFFu];
        }
    return t;
}

} // namespace

// Constant-initialised: usable by static initialisers of other sources.
extern const TCRC32Tables gCRC32Tables = MakeTables();

namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

// Name-key byte rules: 0x80..0xFF enter as 0x00; Lower also folds A..Z.
inline unsigned char TextByte(char c)
{
    const auto b = static_cast<unsigned char>(c);
    return b & 0x80u ? 0u : b;
}
inline unsigned char LowerByte(char c)
{
    const unsigned char b = TextByte(c);
    return (b >= 'A' && b <= 'Z') ? static_cast<unsigned char>(b + ('a' - 'A')) : b;
}

// The same rules on eight bytes at once. After the high bytes are cleared
// every byte is below 0x80, so the per-byte additions below cannot carry
// into the next byte: the top bit of (b + 0x3F) is set for b >= 'A', that of
// (b + 0x25) for b > 'Z'.
inline std::uint64_t TextWord(std::uint64_t w) { return w & ~(((w & kHighBits) >> 7) * 0xFFu); }
inline std::uint64_t LowerWord(std::uint64_t w)
{
    w = TextWord(w);
    const std::uint64_t ge_a = w + 0x3F3F3F3F3F3F3F3Full;
    const std::uint64_t gt_z = w + 0x2525252525252525ull;
    return w | (((ge_a & ~gt_z) & kHighBits) >> 2);
}
inline std::uint64_t RawWord(std::uint64_t w) { return w; }
inline unsigned char RawByte(char c) { return static_cast<unsigned char>(c); }

// File-local one-step forms: raw and lower-cased.
inline void FastComputeCRC32(unsigned char b, unsigned int& reg)
{
    reg = gCRC32Tables.mT[0][(reg ^ b) & 0xFFu] ^ (reg >> 8);
}
inline void FastComputeCRC32NS(char c, unsigned int& reg) { FastComputeCRC32(LowerByte(c), reg); }

using text_words::Load64;

// Folds sixteen bytes (two mapped words) into the register.
[[gnu::always_inline]] inline unsigned int Fold16(unsigned int reg, std::uint64_t a, std::uint64_t b)
{
    const auto& t = gCRC32Tables.mT;
    a ^= reg;
    return t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][(a >> 24) & 0xFF] ^
           t[11][(a >> 32) & 0xFF] ^ t[10][(a >> 40) & 0xFF] ^ t[9][(a >> 48) & 0xFF] ^ t[8][a >> 56] ^ t[7][b & 0xFF] ^
           t[6][(b >> 8) & 0xFF] ^ t[5][(b >> 16) & 0xFF] ^ t[4][(b >> 24) & 0xFF] ^ t[3][(b >> 32) & 0xFF] ^
           t[2][(b >> 40) & 0xFF] ^ t[1][(b >> 48) & 0xFF] ^ t[0][b >> 56];
}

// Folds eight bytes (one mapped word) into the register.
[[gnu::always_inline]] inline unsigned int Fold8(unsigned int reg, std::uint64_t a)
{
    const auto& t = gCRC32Tables.mT;
    a ^= reg;
    return t[7][a & 0xFF] ^ t[6][(a >> 8) & 0xFF] ^ t[5][(a >> 16) & 0xFF] ^ t[4][(a >> 24) & 0xFF] ^
           t[3][(a >> 32) & 0xFF] ^ t[2][(a >> 40) & 0xFF] ^ t[1][(a >> 48) & 0xFF] ^ t[0][a >> 56];
}

// Long inputs run as four interleaved "braids": word k of every 32-byte block
// belongs to braid k, and each braid keeps its own register, so four lookup
// chains overlap instead of one waiting on its own latency. A braid's
// register after a word is advanced over the other three words at once
// (tables kBraid), which places it exactly on the same braid's word of the
// next block, where it is added to the data. The last block folds serially.
constexpr int kBraids = 4;
constexpr std::size_t kBraidBlock = 8 * kBraids;
constexpr std::size_t kBraidMin = 256; // below this the serial folding wins

struct TBraidTables {
    unsigned int mT[8][256]; // byte j of a word, then 8 * (kBraids - 1) zero bytes
};

constexpr TBraidTables MakeBraidTables()
{
    const TCRC32Tables t = MakeTables();
    TBraidTables s{};
    for (unsigned int b = 0; b < 256; ++b)
        for (int j = 0; j < 8; ++j) {
            // t.mT[15][b] is b followed by 15 zero bytes; go on to 7 - j + 24.
            unsigned int v = t.mT[15][b];
            for (int z = 15; z < 7 - j + 8 * (kBraids - 1); ++z) v = (v >> 8) ^ t.mT[0][v & 0xFFu];
            s.mT[j][b] = v;
        }
    return s;
}
constexpr TBraidTables kBraid = MakeBraidTables();

[[gnu::always_inline]] inline unsigned int BraidWord(std::uint64_t w)
{
    const auto& t = kBraid.mT;
    const auto lo = static_cast<std::uint32_t>(w), hi = static_cast<std::uint32_t>(w >> 32);
    return t[0][lo & 0xFF] ^ t[1][(lo >> 8) & 0xFF] ^ t[2][(lo >> 16) & 0xFF] ^ t[3][lo >> 24] ^ t[4][hi & 0xFF] ^
           t[5][(hi >> 8) & 0xFF] ^ t[6][(hi >> 16) & 0xFF] ^ t[7][hi >> 24];
}

template <std::uint64_t (*MapWord)(std::uint64_t)>
unsigned int UpdateBraided(unsigned int reg, const char*& p, std::size_t& n)
{
    std::uint64_t r[kBraids] = {reg};
    for (; n >= 2 * kBraidBlock; p += kBraidBlock, n -= kBraidBlock) {
#pragma GCC unroll 8
        for (int k = 0; k < kBraids; ++k) r[k] = BraidWord(r[k] ^ MapWord(Load64(p + 8 * k)));
    }
    reg = 0;
#pragma GCC unroll 8
    for (int k = 0; k < kBraids; ++k) reg = Fold8(reg, r[k] ^ MapWord(Load64(p + 8 * k)));
    p += kBraidBlock;
    n -= kBraidBlock;
    return reg;
}

// Folds the last k (1 to 7) bytes, already in the low bytes of w, at once:
// byte j is followed by k - 1 - j more bytes (table k - 1 - j), and the
// register bytes beyond the k the data meets shift down by k bytes. Names
// are short, so byte-by-byte tails would be most of their work, each byte a
// lookup waiting on the one before.
[[gnu::always_inline]] inline unsigned int FoldTail(unsigned int reg, std::uint64_t w, std::size_t k)
{
    const auto& t = gCRC32Tables.mT;
    const std::uint64_t a = w ^ reg;
    unsigned int out = k < 4 ? reg >> (8 * k) : 0u;
    for (std::size_t j = 0; j < k; ++j) out ^= t[k - 1 - j][(a >> (8 * j)) & 0xFF];
    return out;
}

template <std::uint64_t (*MapWord)(std::uint64_t), unsigned char (*MapByte)(char)>
unsigned int Update(unsigned int reg, const char* p, std::size_t n)
{
    if (n >= kBraidMin) reg = UpdateBraided<MapWord>(reg, p, n);
    const std::size_t total = n;
    for (; n >= 16; p += 16, n -= 16) reg = Fold16(reg, MapWord(Load64(p)), MapWord(Load64(p + 8)));
    if (n >= 8) {
        reg = Fold8(reg, MapWord(Load64(p)));
        p += 8;
        n -= 8;
    }
    if (n == 0) return reg;
    if (total >= 8) {
        // The tail as the top bytes of the word that ends the input (bytes
        // already folded drop out of the shift).
        return FoldTail(reg, MapWord(Load64(p + n - 8) >> (8 * (8 - n))), n);
    }
    for (; n; ++p, --n) FastComputeCRC32(MapByte(*p), reg);
    return reg;
}

// Both the text and the lower-cased register in one pass over the bytes.
void UpdateBoth(unsigned int& reg, unsigned int& regLower, const char* p, std::size_t n)
{
    for (; n >= 16; p += 16, n -= 16) {
        const std::uint64_t a = Load64(p), b = Load64(p + 8);
        reg = Fold16(reg, TextWord(a), TextWord(b));
        regLower = Fold16(regLower, LowerWord(a), LowerWord(b));
    }
    for (; n; ++p, --n) {
        FastComputeCRC32(TextByte(*p), reg);
        FastComputeCRC32NS(*p, regLower);
    }
}

inline std::size_t RangeLength(const char* begin, const char* end)
{
    return (begin && end > begin) ? static_cast<std::size_t>(end - begin) : 0;
}
inline std::size_t TextLength(const char* text) { return text ? std::strlen(text) : 0; }

constexpr auto UpdateText = Update<TextWord, TextByte>;
constexpr auto UpdateLower = Update<LowerWord, LowerByte>;
constexpr auto UpdateRaw = Update<RawWord, RawByte>;

} // namespace

unsigned int UpdateCRC32(unsigned int reg, const unsigned char* data, unsigned int n)
{
    if (!data) return reg;
    return UpdateRaw(reg, reinterpret_cast<const char*>(data), n);
}

unsigned int ComputeCRC32(const unsigned char* data, unsigned int n) { return ~UpdateCRC32(0xFFFFFFFFu, data, n); }

unsigned int ComputeCRC32(const char* text, unsigned int& length)
{
    const std::size_t n = TextLength(text);
    length = static_cast<unsigned int>(n);
    return ~UpdateText(0xFFFFFFFFu, text, n);
}

unsigned int ComputeCRC32(const char* begin, const char* end, unsigned int& length)
{
    const std::size_t n = RangeLength(begin, end);
    length = static_cast<unsigned int>(n);
    return ~UpdateText(0xFFFFFFFFu, begin, n);
}

unsigned int ComputeCRC32(const char* text, unsigned int& length, unsigned int& crc)
{
    const std::size_t n = TextLength(text);
    length = static_cast<unsigned int>(n);
    crc = ~UpdateText(crc, text, n);
    return crc;
}

unsigned int ComputeCRC32Lower(const char* text, unsigned int& length)
{
    const std::size_t n = TextLength(text);
    length = static_cast<unsigned int>(n);
    return ~UpdateLower(0xFFFFFFFFu, text, n);
}

unsigned int ComputeCRC32Lower(const char* begin, const char* end, unsigned int& length)
{
    const std::size_t n = RangeLength(begin, end);
    length = static_cast<unsigned int>(n);
    return ~UpdateLower(0xFFFFFFFFu, begin, n);
}

unsigned int ComputeCRC32Both(const char* text, unsigned int& length, unsigned int& crc, unsigned int& crcLower)
{
    const std::size_t n = TextLength(text);
    return ComputeCRC32Both(text, text + n, length, crc, crcLower);
}

unsigned int ComputeCRC32Both(const char* begin, const char* end, unsigned int& length, unsigned int& crc,
                              unsigned int& crcLower)
{
    const std::size_t n = RangeLength(begin, end);
    unsigned int reg = 0xFFFFFFFFu, regLower = 0xFFFFFFFFu;
    UpdateBoth(reg, regLower, begin, n);
    length = static_cast<unsigned int>(n);
    crc = ~reg;
    crcLower = ~regLower;
    return crcLower;
}

unsigned int ConcatCRC32(unsigned int crc, const char* text, unsigned int& length)
{
    const std::size_t n = TextLength(text);
    length += static_cast<unsigned int>(n);
    return ~UpdateText(~crc, text, n);
}

unsigned int ConcatCRC32Lower(unsigned int crc, const char* text, unsigned int& length)
{
    const std::size_t n = TextLength(text);
    length += static_cast<unsigned int>(n);
    return ~UpdateLower(~crc, text, n);
}

void CRC32::Add(const unsigned char* data, unsigned int n) { mCRC = UpdateCRC32(mCRC, data, n); }

void CRC32::AddStr(const char* text, unsigned int n, bool lower)
{
    if (!text) return;
    mCRC = lower ? UpdateLower(mCRC, text, n) : UpdateRaw(mCRC, text, n);
}

} // namespace qor::vyn
