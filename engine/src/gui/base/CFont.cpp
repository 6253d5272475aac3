// Bitmap fonts: the document is checked whole in Init, so that lookups,
// measuring and drawing can read the arrays without further tests.
#include "gui/base/CFont.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "gui/base/BaseMath.h"
#include "gui/guiGID.h"
#include "vyn/mem/memory.h"

namespace qor::gui {

namespace {

// Values are put together byte by byte, low byte first, so the result does not depend on the
// machine's byte order and p needs no alignment. The index counts 16-bit elements, not bytes.
std::uint16_t U16(const unsigned char* p, std::uint32_t i)
{
    return static_cast<std::uint16_t>(p[2 * i] | (p[2 * i + 1] << 8));
}

std::uint32_t U32(const unsigned char* p, std::uint32_t i)
{
    // Widened before the multiplication result is added, so a large index cannot wrap at 32 bits
    // where std::size_t is wider.
    const unsigned char* q = p + 4 * std::size_t(i);
    // Each byte is cast to unsigned before its shift; a byte of 0x80 or more shifted by 24 as a
    // plain int would not fit the signed type.
    return std::uint32_t(q[0]) | (std::uint32_t(q[1]) << 8) | (std::uint32_t(q[2]) << 16) | (std::uint32_t(q[3]) << 24);
}

// The bytes of an array node whose elements are `elemSize` bytes wide, when
// it holds at least `count` of them; null otherwise. `held` receives the
// element count.
const unsigned char* ArrayBytes(const res::CResLock& node, std::uint32_t elemSize, std::uint32_t count,
                                std::uint32_t* held = nullptr)
{
    const res::BinArray a = node.AsBinArray(res::BinArray());
    // The element size must match exactly, while the count is only a lower bound. Callers that
    // pass 0 accept any length and learn the real one through `held`.
    if (!a.mData || a.mElemSize != elemSize || a.mCount < count) return nullptr;
    if (held) *held = a.mCount;
    return static_cast<const unsigned char*>(a.mData);
}

bool IsInteger(const res::CResLock& node)
{
    const res::EType t = node.GetType();
    return (t == res::eInt || t == res::eUnsigned) && node.GetCount() == 0;
}

// Reads pixel codes from the glyph stream, least significant bit first.
class CBitReader {
public:
    // The start position is a bit offset: bit 19 gives byte 2 and mask 0x08. The reader knows no
    // end, so the codes it is asked for must have passed GlyphCodesFit first.
    CBitReader(const unsigned char* data, std::uint64_t bit) : mByte(data + bit / 8), mMask(1u << (bit % 8)) {}
    bool Next()
    {
        const bool set = (*mByte & mMask) != 0;
        mMask <<= 1;
        // The mask has to be wider than a byte, because reaching 0x100 is the sign that bit 7 was
        // just used. The pointer moves on at once, but the new byte is read only by the next call.
        if (mMask == 0x100u) {
            mMask = 1;
            ++mByte;
        }
        return set;
    }
    // One pixel code: 0 for "leave", otherwise the alpha to write.
    std::uint32_t Code()
    {
        if (!Next()) return 0;
        if (!Next()) return 0xFFu;
        const std::uint32_t hi = Next() ? 1u : 0u;
        const std::uint32_t lo = Next() ? 1u : 0u;
        // A code is "0", "10", or "11" plus two bits with the higher one first. The last form
        // gives 0x40, 0x70, 0xA0 or 0xD0: bits 1, 1, 1, 0 in reading order make hi = 1 and lo = 0,
        // so 0x40 + 0x30 * 2 = 0xA0.
        return 0x40u + 0x30u * (hi * 2 + lo);
    }

private:
    const unsigned char* mByte;
    std::uint32_t mMask;
};

// The code walk as a machine of four states: 0 at the start of a code, 1
// after a leading 1, 2 after "11" (two bits to go), 3 after "11" and one
// more bit. A code ends whenever the machine comes back to state 0.
constexpr unsigned kCodeStates = 4;

// Must follow the same grammar as CBitReader::Code. If the two disagree, GlyphCodesFit approves a
// different stretch of bits from the one that is read when decoding.
constexpr unsigned NextCodeState(unsigned state, unsigned bitSet)
{
    switch (state) {
    case 0: return bitSet ? 1u : 0u;
    case 1: return bitSet ? 2u : 0u;
    case 2: return 3u;
    default: return 0u;
    }
}

// For each state and byte: the codes that end inside the byte (low four
// bits) and the state after it (bits 4 and 5), the byte read from its least
// significant bit up.
struct TCodeByteTable {
    // The whole table is zeroed first because a constexpr constructor could not leave members
    // uninitialised before C++20.
    unsigned char mStep[kCodeStates][256] = {};
    constexpr TCodeByteTable()
    {
        for (unsigned s = 0; s < kCodeStates; ++s)
            for (unsigned b = 0; b < 256; ++b) {
                unsigned state = s, ended = 0;
                for (unsigned k = 0; k < 8; ++k) {
                    state = NextCodeState(state, (b >> k) & 1u);
                    ended += state == 0 ? 1u : 0u;
                }
                // At most eight codes end in a byte, which fits the low four bits. From state 0,
                // byte 0x80 is seven "0" codes and then a leading 1, so its entry is 7 | (1 << 4)
                // = 0x17; byte 0xFF is two full four-bit codes, so 0x02.
                mStep[s][b] = static_cast<unsigned char>(ended | (state << 4));
            }
    }
};
constexpr TCodeByteTable kCodeByteTable;

std::uint32_t IconPixel(std::uint16_t p)
{
    // Four bits per channel, red lowest and alpha highest. Multiplying by 16 moves each into the
    // upper half of its byte, so 0xF becomes 0xF0 and not 0xFF: 0xF00F turns into 0xF00000F0.
    const std::uint32_t r = (p & 0xFu) * 16u, g = ((p >> 4) & 0xFu) * 16u, b = ((p >> 8) & 0xFu) * 16u,
                        a = ((p >> 12) & 0xFu) * 16u;
    return r | (g << 8) | (b << 16) | (a << 24);
}

} // namespace

// Walks `pixels` codes from `bit` without decoding their values and tells whether they all end at
// or before `limit`, which is also counted in bits. Zero pixels always fit, whatever the start.
bool GlyphCodesFit(const unsigned char* data, std::uint64_t limit, std::uint64_t bit, std::uint64_t pixels)
{
    // The state is shared by the three loops, so a code may begin in one and end in another. As
    // `pixels` only drops when a code ends, the walk cannot stop in the middle of one.
    unsigned state = 0;
    // One bit of the walk; false when it lies past `limit`.
    auto step = [&]() {
        if (bit >= limit) return false;
        state = NextCodeState(state, (data[bit / 8] >> (bit % 8)) & 1u);
        ++bit;
        pixels -= state == 0 ? 1u : 0u;
        return true;
    };
    // Up to the next whole byte, unless the codes end first.
    while (pixels > 0 && bit % 8 != 0)
        if (!step()) return false;
    // Whole bytes inside the limit, while more codes are left than a byte
    // can end (eight), so that no byte reads past the last code.
    while (pixels > 8 && bit <= limit && limit - bit >= 8) {
        const unsigned char entry = kCodeByteTable.mStep[state][data[bit / 8]];
        pixels -= entry & 0xFu;
        state = entry >> 4;
        bit += 8;
    }
    while (pixels > 0)
        if (!step()) return false;
    return true;
}

CFont::CFont()
{
    std::memset(mGlyphLists, 0, sizeof mGlyphLists);
    std::memset(mGlyphListSizes, 0, sizeof mGlyphListSizes);
    std::memset(mKerningIndex, 0, sizeof mKerningIndex);
    std::fill(std::begin(mFirstPage), std::end(mFirstPage), kAbsent);
}

CFont::~CFont() { Clear(); }

// Also serves to undo an Init that stopped halfway, so it has to cope with lists that were never
// allocated and with arrays that are only partly set.
void CFont::Clear()
{
    for (std::uint32_t*& list : mGlyphLists) {
        // The stored pointer is one word past the start of its block, since _BuildHashTables keeps
        // the length in front; the allocator must get the block's own address back.
        if (list) vyn::mem::Free(list - 1);
        list = nullptr;
    }
    std::memset(mGlyphListSizes, 0, sizeof mGlyphListSizes);
    std::memset(mKerningIndex, 0, sizeof mKerningIndex);
    std::fill(std::begin(mFirstPage), std::end(mFirstPage), kAbsent);
    // The raw array pointers reset below were taken from the document, so they must not outlive
    // this lock.
    mLock.Reset();
    mGlyphCount = 0;
    mCodes = mDataOffsets = mData = mOffsetsX = mOffsetsY = mWidths = mHeights = mAdvances = nullptr;
    mDataBits = 0;
    mKerning = nullptr;
    mKerningCount = 0;
    mSpaceAdvance = mHeight = mAscent = mDescent = 0;
    mIconData = mIconSizes = nullptr;
    mIconCount = 0;
    mDecoded = {};
    mDecodedStart = {};
}

// Expands the glyph streams to one alpha byte per pixel, packed glyph after glyph. `pixels` must
// be the sum of all width * height products, and every stream must already have passed
// GlyphCodesFit.
void CFont::_DecodeGlyphs(std::uint64_t pixels)
{
    // Above the limit both vectors stay empty. The drawing methods take an empty mDecodedStart as
    // the sign to read the bit stream instead.
    if (pixels > kMaxDecodedPixels) return;
    mDecoded.resize(pixels);
    mDecodedStart.resize(mGlyphCount);
    std::uint32_t at = 0;
    for (std::uint32_t g = 0; g < mGlyphCount; ++g) {
        // Set before the empty-box test, so each glyph has a start: boxes of 2x3, 0x5 and 4x1 get
        // 0, 6 and 6.
        mDecodedStart[g] = at;
        const std::uint32_t n = std::uint32_t(mWidths[g]) * mHeights[g];
        if (!n) continue;
        CBitReader bits(mData, U32(mDataOffsets, g));
        for (std::uint32_t i = 0; i < n; ++i) mDecoded[at + i] = static_cast<std::uint8_t>(bits.Code());
        at += n;
    }
}

// Drops the former font, takes the lock, then runs the checks while filling the members. A failure
// at any point clears everything again, so the object ends up either complete or empty. `reason`
// may be null and is written only on failure; it receives a string literal that need not be freed.
bool CFont::Init(const res::CResLock& root, const char** reason)
{
    const char* why = nullptr;
    auto fail = [&](const char* text) {
        why = text;
        return false;
    };
    auto check = [&]() -> bool {
        if (root.IsEmpty()) return fail("the font document could not be loaded");
        if (root.GetType() != res::eDict) return fail("the font document is not a dictionary");
        const res::CResLock glyphs = root(gid_glyphs);
        const res::CResLock metrics = root(gid_metrics);
        const res::CResLock icons = root(gid_icons);
        if (glyphs.GetType() != res::eDict) return fail("\"glyphs\" is missing or not a dictionary");
        if (metrics.GetType() != res::eDict) return fail("\"metrics\" is missing or not a dictionary");
        const res::CResLock count = glyphs(gid_count);
        if (!IsInteger(count)) return fail("\"count\" is missing or not an integer");
        const int n = count.AsInt(-1);
        if (n < 0 || std::uint32_t(n) > kMaxGlyphs) return fail("\"count\" is out of range");
        const auto N = static_cast<std::uint32_t>(n);
        // An empty font may leave its arrays empty: nothing is read from them.
        auto arr = [&](const res::CResLock& node, std::uint32_t size) -> const unsigned char* {
            return N == 0 ? nullptr : ArrayBytes(node, size, N);
        };
        mCodes = arr(glyphs(gid_codes), 2);
        mOffsetsX = arr(glyphs(gid_offsetsx), 1);
        mOffsetsY = arr(glyphs(gid_offsetsy), 1);
        mWidths = arr(glyphs(gid_widths), 1);
        mHeights = arr(glyphs(gid_heights), 1);
        mAdvances = arr(glyphs(gid_advances), 1);
        mDataOffsets = arr(glyphs(gid_dataoffsets), 4);
        if (N > 0 && (!mCodes || !mOffsetsX || !mOffsetsY || !mWidths || !mHeights || !mAdvances || !mDataOffsets))
            return fail("a glyph array is missing, of the wrong element size or shorter than \"count\"");
        // Set only after the arrays were found long enough, since other methods use this count as
        // the bound for reading them.
        mGlyphCount = N;
        const res::CResLock data = root(gid_data);
        if (data.IsEmpty()) return fail("\"data\" is missing");
        const res::BinArray bits = data.AsBinArray(res::BinArray());
        mData = static_cast<const unsigned char*>(bits.mData);
        // Computed in 64 bits, as element size times count times 8 can exceed 32 bits. Any element
        // size is accepted here because the stream is read as bytes.
        mDataBits = mData ? std::uint64_t(bits.mElemSize) * bits.mCount * 8u : 0u;
        // Every pixel takes at least one bit and glyphs do not share codes,
        // so the boxes cannot hold more pixels than the stream has bits; this
        // also bounds the walks below by the size of "data".
        std::uint64_t allPixels = 0;
        for (std::uint32_t g = 0; g < N; ++g) allPixels += std::uint64_t(mWidths[g]) * mHeights[g];
        if (allPixels > mDataBits) return fail("the glyphs hold more pixels than \"data\" has bits");
        for (std::uint32_t g = 0; g < N; ++g) {
            const std::uint64_t pixels = std::uint64_t(mWidths[g]) * mHeights[g];
            // A glyph without pixels, such as a blank, has its data offset left unchecked. That is
            // sound only because decoding and drawing skip such glyphs before using the offset.
            if (pixels && !GlyphCodesFit(mData, mDataBits, U32(mDataOffsets, g), pixels))
                return fail("a glyph's pixel codes run past the end of \"data\"");
        }
        const res::CResLock height = metrics(gid_height), ascender = metrics(gid_ascender),
                            descender = metrics(gid_descender);
        if (!IsInteger(height) || !IsInteger(ascender) || !IsInteger(descender))
            return fail("\"metrics\" lacks \"height\", \"ascender\" or \"descender\"");
        // Line metrics are a few hundred pixels at most; far larger values
        // are damage (and would overflow the sums below).
        constexpr int kMaxMetric = 1 << 16;
        const int h = height.AsInt(0), a = ascender.AsInt(0), d = descender.AsInt(0);
        if (h < 0 || h > kMaxMetric || a < -kMaxMetric || a > kMaxMetric || d < -kMaxMetric || d > kMaxMetric)
            return fail("\"metrics\" holds a height, ascender or descender out of range");
        mHeight = h;
        // Each value is the height less the opposite document value: with height 20, ascender 15
        // and descender 4, mAscent becomes 16 and mDescent 5.
        mAscent = mHeight - d;
        mDescent = mHeight - a;
        if (!icons.IsEmpty()) {
            if (icons.GetType() != res::eDict) return fail("\"icons\" is not a dictionary");
            // Both counts stay 0 when ArrayBytes returns null, so a missing size array means no
            // icons instead of an error.
            std::uint32_t m = 0, pixels = 0;
            mIconSizes = ArrayBytes(icons(gid_sizes), 2, 0, &m);
            mIconData = ArrayBytes(icons(gid_data), 2, 0, &pixels);
            if (!mIconSizes && !icons(gid_sizes).IsEmpty())
                return fail("icon \"sizes\" is not an array of 16-bit sizes");
            // Icons take the private-use code points from U+E000 up.
            if (m > 0x10000u - kIconBase) return fail("too many icons");
            std::uint64_t needed = 0;
            for (std::uint32_t i = 0; i < m; ++i) {
                const std::uint16_t s = U16(mIconSizes, i);
                // A size holds the width in its low byte and the height in its high byte: 0x1810
                // is 16 wide and 24 high, or 384 pixels. The 64-bit sum cannot wrap before it is
                // compared with the pixel count.
                needed += std::uint64_t(s & 0xFFu) * (s >> 8);
            }
            if (needed > 0 && (!mIconData || needed > pixels))
                return fail("the icons' pixels run past the end of icon \"data\"");
            // Published last, because this count is what makes _FindListedGlyph hand out icon
            // codes and lets the size getters read mIconSizes.
            mIconCount = m;
        }
        const res::CResLock kerning = glyphs(gid_kerning);
        if (!kerning.IsEmpty()) {
            std::uint32_t k = 0;
            mKerning = ArrayBytes(kerning, 8, 0, &k);
            if (!mKerning) return fail("\"kerning\" is not an array of 8-byte records");
            mKerningCount = k;
            // Builds, for each first glyph below 256, the index of its first record, or -1. `i` is
            // the next entry to fill. Records with first glyphs 3, 3, 7 give -1 for 0 to 2, 0 for
            // 3, -1 for 4 to 6, 2 for 7 and -1 for the rest.
            std::uint32_t i = 0;
            for (std::uint32_t j = 0; j < k; ++j) {
                const std::uint32_t f = U16(mKerning + 8 * std::size_t(j), 0);
                // A first glyph of 256 or more has no index entry: it never applies.
                if (f < i || f > 255) continue;
                while (i < f) mKerningIndex[i++] = -1;
                mKerningIndex[f] = static_cast<std::int32_t>(j);
                i = f + 1;
            }
            while (i < 256) mKerningIndex[i++] = -1;
        }
        if (!_BuildHashTables()) return fail("no memory for the glyph lists");
        _DecodeGlyphs(allPixels);
        // Needs the lists and mFirstPage, so it must come after _BuildHashTables. A font without a
        // space gets an advance of 0.
        const std::uint32_t space = _FindGlyph(0x20);
        mSpaceAdvance = space < mGlyphCount ? GetGlyphAdvance(space) : 0;
        return true;
    };
    // Comes before the checks because _BuildHashTables counts up from zeroed list sizes and would
    // lose the blocks of a former font.
    Clear();
    mLock = root;
    if (!check()) {
        Clear();
        if (reason) *reason = why;
        return false;
    }
    return true;
}

// Groups the glyphs by the high byte of their code in three passes: count, allocate, fill. On
// failure some sizes are set without a list behind them, so no lookup may run until Clear, which
// Init calls, has reset them.
bool CFont::_BuildHashTables()
{
    for (std::uint32_t g = 0; g < mGlyphCount; ++g) ++mGlyphListSizes[U16(mCodes, g) >> 8];
    std::uint32_t filled[256] = {};
    for (std::uint32_t h = 0; h < 256; ++h) {
        const std::uint32_t n = mGlyphListSizes[h];
        if (!n) continue;
        // One extra word in front holds the length; mGlyphLists points at the first entry behind
        // it.
        auto* block = static_cast<std::uint32_t*>(vyn::mem::Alloc((n + 1) * 4u, vyn::mem::kDefaultCategory));
        if (!block) return false;
        block[0] = n;
        mGlyphLists[h] = block + 1;
    }
    for (std::uint32_t g = 0; g < mGlyphCount; ++g) {
        const std::uint16_t code = U16(mCodes, g);
        const std::uint32_t h = code >> 8;
        // An entry is the code's low byte with the glyph number above it, so glyph numbers must
        // fit in 24 bits. Glyph 5 with code 0x0416 goes to list 4 as 0x516.
        mGlyphLists[h][filled[h]++] = (code & 0xFFu) | (g << 8);
    }
    // Codes below 256 are resolved once through the lists, which must be full by now; _FindGlyph
    // then answers them with a single array read.
    for (std::uint32_t code = 0; code < 256; ++code) mFirstPage[code] = _FindListedGlyph(code);
    return true;
}

std::uint32_t CFont::_FindGlyph(std::uint32_t code) const
{
    if (code < 256) return mFirstPage[code];
    return _FindListedGlyph(code);
}

// Returns a glyph number, an icon's own code point, or kAbsent. Callers have to tell icons apart
// before they use the result as a glyph number. When several glyphs carry the same code, the one
// with the lowest number wins, as lists are filled in glyph order.
std::uint32_t CFont::_FindListedGlyph(std::uint32_t code) const
{
    // The katakana middle dot is looked up as the Latin middle dot, so a glyph stored under 0x30FB
    // itself is not found.
    if (code == 0x30FB) code = 0xB7;
    // Keeps code >> 8 below 256, the number of lists.
    if (code > 0xFFFF) return kAbsent;
    // Tested before the lists, so an icon hides a glyph stored under the same code.
    if (code >= kIconBase && code < kIconBase + mIconCount) return code;
    const std::uint32_t* list = mGlyphLists[code >> 8];
    const std::uint32_t n = mGlyphListSizes[code >> 8];
    for (std::uint32_t i = 0; i < n; ++i)
        if ((list[i] & 0xFFu) == (code & 0xFFu)) return list[i] >> 8;
    return kAbsent;
}

std::uint32_t CFont::GetGlyphCode(std::uint32_t g) const { return g < mGlyphCount ? U16(mCodes, g) : 0u; }

// Takes an icon index counted from 0, not a code point; an index out of range gives 0.
int CFont::GetIconWidth(std::uint32_t i) const { return i < mIconCount ? U16(mIconSizes, i) & 0xFF : 0; }
int CFont::GetIconHeight(std::uint32_t i) const { return i < mIconCount ? U16(mIconSizes, i) >> 8 : 0; }

// Reads one UTF-8 character and moves p past it. E2 82 AC starts with code 2 and two bytes to go,
// becomes 0x82, then 0x20AC. Loops over text must test for the closing zero before calling, since
// a zero here is consumed like any other byte.
std::uint32_t CFont::DecodeChar(const unsigned char*& p)
{
    const unsigned char b = *p++;
    std::uint32_t code;
    int more;
    if (b < 0x80) {
        return b;
    } else if ((b & 0xE0) == 0xC0) {
        code = b & 0x1Fu;
        more = 1;
    } else if ((b & 0xF0) == 0xE0) {
        code = b & 0x0Fu;
        more = 2;
    } else if ((b & 0xF8) == 0xF0) {
        code = b & 0x07u;
        more = 3;
    } else {
        // A stray continuation byte or a lead byte of 0xF8 or more uses up one byte, so the
        // caller's loop always advances.
        return '?';
    }
    // A sequence cut short by the closing zero stops at it; the missing
    // bytes count as zero bits.
    for (int i = 0; i < more; ++i) {
        code <<= 6;
        // The pointer stays on the zero, so the caller's loop still sees the end of the text. E2
        // followed by the zero gives 0x2000.
        if (*p == 0) continue;
        code |= *p++ & 0x3Fu;
    }
    return code;
}

bool CFont::IsValidChar(const unsigned char* utf8) const
{
    if (!utf8) return false;
    return _FindGlyph(DecodeChar(utf8)) < mGlyphCount;
}

// Returns 0 from the enclosing method for a null string or a character without a glyph; otherwise
// it leaves `g` as a valid glyph number. Only the first character of the string is looked at.
#define QOR_FONT_GLYPH_OF(utf8)                                                                                        \
    if (!utf8) return 0;                                                                                               \
    const std::uint32_t g = _FindGlyph(DecodeChar(utf8));                                                              \
    if (g >= mGlyphCount) return 0;

int CFont::GetCharWidth(const unsigned char* utf8) const
{
    QOR_FONT_GLYPH_OF(utf8)
    return GetGlyphWidth(g);
}
int CFont::GetCharHeight(const unsigned char* utf8) const
{
    QOR_FONT_GLYPH_OF(utf8)
    return GetGlyphHeight(g);
}
int CFont::GetCharOffsetX(const unsigned char* utf8) const
{
    QOR_FONT_GLYPH_OF(utf8)
    return GetGlyphOffsetX(g);
}
int CFont::GetCharOffsetY(const unsigned char* utf8) const
{
    QOR_FONT_GLYPH_OF(utf8)
    return GetGlyphOffsetY(g);
}
#undef QOR_FONT_GLYPH_OF

void CFont::GetCharData(const unsigned char* utf8, std::uint32_t* dst, std::uint32_t stride, std::uint32_t colour) const
{
    if (!utf8 || !dst) return;
    const std::uint32_t g = _FindGlyph(DecodeChar(utf8));
    if (g < mGlyphCount) _DrawGlyphRGBA32NoClip(g, dst, stride, colour);
}

// Here y is the baseline and grows downwards. The box starts as the point (x, y), so it always
// includes the origin, and a null or empty text yields that point with pen equal to x. Characters
// the font lacks take no space.
void CFont::GetTextExtents(const unsigned char* text, const unsigned char* end, int x, int y, GVec2<int>& min,
                           GVec2<int>& max, int& pen) const
{
    min = GVec2<int>(x, y);
    max = GVec2<int>(x, y);
    int p = x;
    const unsigned char* at = text;
    while (at && *at && (!end || at < end)) {
        const std::uint32_t r = _FindGlyph(DecodeChar(at));
        if (r == kAbsent) continue;
        if (IsIcon(r)) {
            const int w = GetIconWidth(r - kIconBase), h = GetIconHeight(r - kIconBase);
            min.x = basemath::Min(min.x, p);
            // An icon stands on the baseline, covering h rows above y, and advances the pen by its
            // width.
            min.y = basemath::Min(min.y, y - h);
            max.x = basemath::Max(max.x, p + w);
            max.y = basemath::Max(max.y, y);
            p += w;
            continue;
        }
        // With y = 100, a vertical offset of 12 and a height of 14, the glyph's box runs from 88
        // to 102.
        const int left = p + GetGlyphOffsetX(r), top = y - GetGlyphOffsetY(r);
        min.x = basemath::Min(min.x, left);
        min.y = basemath::Min(min.y, top);
        max.x = basemath::Max(max.x, left + GetGlyphWidth(r));
        max.y = basemath::Max(max.y, top + GetGlyphHeight(r));
        p += GetGlyphAdvance(r);
    }
    pen = p;
}

// Works on glyph numbers, not character codes; a pair with either number above 255 has no kerning.
int CFont::GetKerning(std::uint32_t previous, std::uint32_t glyph) const
{
    if (previous > 255 || glyph > 255 || mKerningCount == 0) return 0;
    const std::int32_t first = mKerningIndex[previous];
    if (first < 0) return 0;
    for (std::uint32_t i = static_cast<std::uint32_t>(first); i < mKerningCount; ++i) {
        const unsigned char* rec = mKerning + 8 * std::size_t(i);
        // The records of one first glyph must lie side by side: the search ends at the first
        // record that belongs to another.
        if (U16(rec, 0) != previous) break;
        // The third 16-bit value is signed, so 0xFFFE moves the pen back by 2. The fourth is not
        // read.
        if (U16(rec, 1) == glyph) return static_cast<std::int16_t>(U16(rec, 2));
    }
    return 0;
}

// dst is the baseline point where the text starts, not the top left corner of a bitmap; rows above
// it are reached with negative offsets. The clip rectangle is relative to dst, and clipMax is
// still inside it. Null text or dst draws nothing.
void CFont::RenderTextRGBA32(const unsigned char* text, const unsigned char* end, std::uint32_t* dst,
                             std::uint32_t stride, GVec2<int> clipMin, GVec2<int> clipMax,
                             const gal::TColor& colour) const
{
    if (!text || !dst) return;
    // The top byte stays 0 because the drawing methods OR each pixel's alpha into it; colour.a has
    // no part in the result.
    const std::uint32_t word =
        basemath::Channel(colour.r) | (basemath::Channel(colour.g) << 8) | (basemath::Channel(colour.b) << 16);
    // Signed, because `top` is usually negative and an unsigned product would wrap.
    const std::ptrdiff_t pitch = static_cast<std::ptrdiff_t>(stride);
    int pen = 0;
    std::uint32_t previous = kAbsent;
    const unsigned char* at = text;
    while (*at && (!end || at < end)) {
        const std::uint32_t r = _FindGlyph(DecodeChar(at));
        if (r == kAbsent) {
            // A missing character or an icon breaks the kerning pair, so the next glyph is not
            // kerned against the one before the gap.
            previous = kAbsent;
            continue;
        }
        if (IsIcon(r)) {
            const int w = GetIconWidth(r - kIconBase), h = GetIconHeight(r - kIconBase);
            // An icon fills rows -h to -1, so with h = 16 and clipMin.y = -10 the top 6 rows are
            // cut.
            const int L = basemath::Max(0, clipMin.x - pen), T = basemath::Max(0, clipMin.y + h),
                      R = basemath::Max(0, pen + w - 1 - clipMax.x), B = basemath::Max(0, -1 - clipMax.y);
            if (!L && !T && !R && !B)
                _DrawIconRGBA32NoClip(r, dst + pen, stride);
            else if (L + R < w && T + B < h)
                _DrawIconRGBA32Clip(r, dst + pen, stride, L, R, T, B);
            pen += w;
            previous = kAbsent;
            continue;
        }
        pen += GetKerning(previous, r);
        const int left = pen + GetGlyphOffsetX(r), top = -GetGlyphOffsetY(r);
        const int width = GetGlyphWidth(r), height = GetGlyphHeight(r);
        // L, T, R and B are the columns and rows to cut on each side. A glyph 10 wide at left = 95
        // with clipMax.x = 99 gives R = 95 + 10 - 1 - 99 = 5, which keeps columns 95 to 99.
        const int L = basemath::Max(0, clipMin.x - left), T = basemath::Max(0, clipMin.y - top),
                  R = basemath::Max(0, left + width - 1 - clipMax.x),
                  B = basemath::Max(0, top + height - 1 - clipMax.y);
        std::uint32_t* box = dst + top * pitch + left;
        if (!L && !T && !R && !B)
            _DrawGlyphRGBA32NoClip(r, box, stride, word);
        else if (T + B < height && L + R < width)
            _DrawGlyphRGBA32Clip(r, box, stride, word, L, R, T, B);
        pen += GetGlyphAdvance(r);
        previous = r;
    }
}

// Writes colour plus alpha over the old pixel without blending. `colour` needs a zero top byte, as
// the alpha is ORed in.
void CFont::_DrawGlyphRGBA32NoClip(std::uint32_t g, std::uint32_t* dst, std::uint32_t stride,
                                   std::uint32_t colour) const
{
    const std::uint32_t width = mWidths[g], height = mHeights[g];
    if (!width || !height) return;
    if (!mDecodedStart.empty()) {
        const std::uint8_t* src = mDecoded.data() + mDecodedStart[g];
        // Every pixel written (kept where the coverage is 0): a loop the
        // compiler turns into vector selects.
        for (std::uint32_t y = 0; y < height; ++y, dst += stride, src += width) {
            for (std::uint32_t x = 0; x < width; ++x) dst[x] = src[x] ? colour | (std::uint32_t(src[x]) << 24) : dst[x];
        }
        return;
    }
    CBitReader bits(mData, U32(mDataOffsets, g));
    for (std::uint32_t y = 0; y < height; ++y, dst += stride) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t alpha = bits.Code();
            if (alpha) dst[x] = colour | (alpha << 24);
        }
    }
}

// dst is the corner of the whole, uncut box; the four margins only choose which pixels are
// written.
void CFont::_DrawGlyphRGBA32Clip(std::uint32_t g, std::uint32_t* dst, std::uint32_t stride, std::uint32_t colour,
                                 int left, int right, int top, int bottom) const
{
    const int width = mWidths[g], height = mHeights[g];
    if (!width || !height) return;
    if (!mDecodedStart.empty()) {
        const std::uint8_t* src = mDecoded.data() + mDecodedStart[g];
        // Decoded rows have a fixed width, so the visible part can be addressed directly.
        for (int y = top; y < height - bottom; ++y) {
            const std::uint8_t* row = src + static_cast<std::ptrdiff_t>(y) * width;
            std::uint32_t* out = dst + static_cast<std::ptrdiff_t>(y) * stride;
            for (int x = left; x < width - right; ++x)
                out[x] = row[x] ? colour | (std::uint32_t(row[x]) << 24) : out[x];
        }
        return;
    }
    CBitReader bits(mData, U32(mDataOffsets, g));
    // Codes vary in length, so there is no jumping to a row: the cut pixels must be read too, or
    // all later ones would come from the wrong bits.
    for (int y = 0; y < height; ++y) {
        const bool row = y >= top && y < height - bottom;
        for (int x = 0; x < width; ++x) {
            const std::uint32_t alpha = bits.Code();
            if (alpha && row && x >= left && x < width - right)
                dst[static_cast<std::ptrdiff_t>(y) * stride + x] = colour | (alpha << 24);
        }
    }
}

// Icon pixels are stored one icon after another with no offset table, so the start is the sum of
// the earlier sizes: after icons of 16x16 and 8x8, the third starts at 320. Init has bounded the
// total by the 32-bit pixel count, so the sum cannot wrap.
std::uint32_t CFont::IconPixelStart(std::uint32_t icon) const
{
    std::uint32_t start = 0;
    for (std::uint32_t i = 0; i < icon; ++i) start += std::uint32_t(GetIconWidth(i)) * std::uint32_t(GetIconHeight(i));
    return start;
}

void CFont::_DrawIconRGBA32NoClip(std::uint32_t code, std::uint32_t* dst, std::uint32_t stride) const
{
    _DrawIconRGBA32Clip(code, dst, stride, 0, 0, 0, 0);
}

void CFont::_DrawIconRGBA32Clip(std::uint32_t code, std::uint32_t* dst, std::uint32_t stride, int left, int right,
                                int top, int bottom) const
{
    if (!IsIcon(code)) return;
    const std::uint32_t icon = code - kIconBase;
    const int w = GetIconWidth(icon), h = GetIconHeight(icon);
    const std::uint32_t first = IconPixelStart(icon);
    const std::ptrdiff_t pitch = static_cast<std::ptrdiff_t>(stride);
    for (int r = top; r < h - bottom; ++r) {
        // Row r lies h - r rows above dst, so the last one is directly above the baseline. Unlike
        // glyphs, icons overwrite every pixel in the visible part, alpha 0 included, and ignore
        // the text colour.
        std::uint32_t* row = dst - static_cast<std::ptrdiff_t>(h - r) * pitch;
        for (int k = left; k < w - right; ++k) row[k] = IconPixel(U16(mIconData, first + std::uint32_t(r * w + k)));
    }
}

// The widest glyph box, not the widest advance; icons are left out, and an empty font gives 0.
// Each call walks all glyphs.
int CFont::GetMaxWidth() const
{
    int m = 0;
    for (std::uint32_t g = 0; g < mGlyphCount; ++g) m = basemath::Max(m, mWidths[g]);
    return m;
}

int CFont::GetMaxHeight() const
{
    int m = 0;
    for (std::uint32_t g = 0; g < mGlyphCount; ++g) m = basemath::Max(m, mHeights[g]);
    return m;
}

} // namespace qor::gui
