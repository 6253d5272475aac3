#include "vyn/strings/UTF8.h"

namespace qor::vyn {

namespace {

constexpr unsigned int kReplacement = '?';

struct TDecoded {
    unsigned int mCodePoint;
    bool mValid;     // false: the lead byte starts no sequence
    bool mTruncated; // the terminator came where a continuation byte was due
};

// Decodes the character whose lead byte is at p (not the terminator) and
// moves p past the bytes consumed. A terminator in continuation position is
// not consumed, so the caller's loop sees it and stops; the bits it would
// have carried count as zero.
TDecoded Decode(const unsigned char*& p)
{
    const unsigned char lead = *p++;
    if (lead < 0x80u) return {lead, true, false};
    unsigned int cp;
    int extra;
    if ((lead & 0xE0u) == 0xC0u) {
        cp = lead & 0x1Fu;
        extra = 1;
    } else if ((lead & 0xF0u) == 0xE0u) {
        cp = lead & 0x0Fu;
        extra = 2;
    } else if ((lead & 0xF8u) == 0xF0u) {
        cp = lead & 0x07u;
        extra = 3;
    } else {
        return {kReplacement, false, false};
    }
    bool truncated = false;
    for (; extra > 0; --extra) {
        const unsigned char c = truncated ? 0u : *p;
        if (c == 0)
            truncated = true;
        else
            ++p;
        cp = (cp << 6) | (c & 0x3Fu);
    }
    return {cp, true, truncated};
}

unsigned int Encode(unsigned int cp, unsigned char* dst)
{
    if (cp < 0x80u) {
        dst[0] = static_cast<unsigned char>(cp);
        return 1;
    }
    if (cp < 0x800u) {
        dst[0] = static_cast<unsigned char>(0xC0u | (cp >> 6));
        dst[1] = static_cast<unsigned char>(0x80u | (cp & 0x3Fu));
        return 2;
    }
    if (cp < 0x10000u) {
        dst[0] = static_cast<unsigned char>(0xE0u | (cp >> 12));
        dst[1] = static_cast<unsigned char>(0x80u | ((cp >> 6) & 0x3Fu));
        dst[2] = static_cast<unsigned char>(0x80u | (cp & 0x3Fu));
        return 3;
    }
    dst[0] = static_cast<unsigned char>(0xF0u | ((cp >> 18) & 0x07u));
    dst[1] = static_cast<unsigned char>(0x80u | ((cp >> 12) & 0x3Fu));
    dst[2] = static_cast<unsigned char>(0x80u | ((cp >> 6) & 0x3Fu));
    dst[3] = static_cast<unsigned char>(0x80u | (cp & 0x3Fu));
    return 4;
}

unsigned int ToUpper(unsigned int cp)
{
    if ((cp >= 'a' && cp <= 'z') || (cp >= 0xE0u && cp <= 0xFEu && cp != 0xF7u)) return cp - 32u;
    return cp;
}

} // namespace

unsigned int ConvertUTF8ToUnicode(unsigned short* dst, const unsigned char* src)
{
    if (!dst) return 0;
    unsigned int n = 0;
    if (src) {
        while (*src) {
            const TDecoded d = Decode(src);
            // Four-byte sequences keep only the low 16 bits: there are no
            // surrogate pairs in this encoding.
            dst[n++] = static_cast<unsigned short>(d.mCodePoint & 0xFFFFu);
            if (d.mTruncated) break;
        }
    }
    dst[n] = 0;
    return n;
}

unsigned int ConvertUnicodeToUTF8(unsigned char* dst, const unsigned short* src)
{
    if (!dst) return 0;
    unsigned int n = 0;
    if (src)
        for (; *src; ++src) n += Encode(*src, dst + n);
    dst[n] = 0;
    return n;
}

unsigned int UTF8ToUpper(const unsigned char* src, unsigned char* dst, std::size_t dstSize)
{
    if (!dst || dstSize == 0) return 0;
    // One byte stays free for the terminator; a character that does not fit
    // whole ends the text rather than being cut.
    const std::size_t room = dstSize - 1;
    std::size_t n = 0;
    if (src) {
        while (*src) {
            const TDecoded d = Decode(src);
            // A cut-off sequence would re-encode longer than the bytes it came
            // from; writing '?' keeps the output within the source's length.
            unsigned char one[4];
            unsigned int len = 1;
            if (!d.mValid || d.mTruncated)
                one[0] = static_cast<unsigned char>(kReplacement);
            else
                len = Encode(ToUpper(d.mCodePoint), one);
            if (len > room - n) break;
            for (unsigned int i = 0; i < len; ++i) dst[n++] = one[i];
            if (d.mTruncated) break;
        }
    }
    dst[n] = 0;
    return static_cast<unsigned int>(n);
}

} // namespace qor::vyn
