#pragma once
// The GUI's bitmap font: per-glyph metrics, a bit-packed glyph image stream
// with five coverage levels, optional pair kerning and optional colour icons
// at private-use code points, all read in place from one loaded font
// document. It measures UTF-8 text and draws it on the CPU into 32-bit RGBA
// pixels (red in the low byte).
//
// Document (keys are GUI ids):
//   "glyphs"  { "count" N, "codes" [N u16], "offsetsx" [N i8], "offsetsy" [N i8],
//               "widths" [N u8], "heights" [N u8], "advances" [N i8],
//               "dataoffsets" [N u32], "kerning" [K 8-byte records] (optional) }
//   "metrics" { "height", "ascender", "descender" }
//   "data"    the glyph bit stream (binary array)
//   "icons"   { "data" [u16 pixels], "sizes" [M u16: width | height << 8] } (optional)
// Arrays are binary arrays (or typed arrays for the 32-bit ones) read as
// little-endian bytes.
//
// Glyph codes: bit k of the stream is bit k % 8 of byte k / 8. One prefix
// code per pixel, rows from the top, each left to right: 0 leaves the pixel,
// 10 writes alpha 0xFF, 11vv writes alpha 0x40 + 0x30 * vv (first bit high).

#include <cstdint>
#include <vector>

#include "dtl/refcount.h"
#include "gal/base/Color.h"
#include "numeric/vector.h"
#include "res/CResLock.h"

namespace qor::gui {

class CFont : public dtl::CRefCount {
public:
    static constexpr std::uint32_t kAbsent = 0xFFFFFFFFu;
    static constexpr std::uint32_t kIconBase = 0xE000u;
    // The most glyphs a font may hold: codes are 16-bit, and one glyph per
    // code is all a lookup can reach.
    static constexpr std::uint32_t kMaxGlyphs = 0x10000u;
    // The most glyph pixels kept decoded; larger fonts draw from the codes.
    static constexpr std::uint64_t kMaxDecodedPixels = 1u << 20;

    struct TKerning {
        std::uint16_t mFirst;
        std::uint16_t mSecond;
        std::int16_t mAmount;
    };

    CFont();
    ~CFont() override;
    CFont(const CFont&) = delete;
    CFont& operator=(const CFont&) = delete;

    // Binds the font to the font document at `root`. Checks the whole
    // document first: the required nodes are present, every per-glyph array
    // holds "count" elements, every glyph's codes end inside "data", the
    // icons' pixels lie inside the icon data. On any fault the result is
    // false, `reason` (when given) names the fault and the font stays empty
    // (no glyphs, no icons, nothing locked). On success the font holds a lock
    // on the document for its life. A font whose glyph boxes hold at most
    // kMaxDecodedPixels pixels in all also keeps them decoded (one coverage
    // byte per pixel), so drawing reads bytes instead of walking the codes.
    [[nodiscard]] bool Init(const res::CResLock& root, const char** reason = nullptr);

    // A glyph index below GetGlyphCount(), an icon's own code point, or
    // kAbsent. U+30FB is looked up as U+00B7; codes above U+FFFF are absent.
    std::uint32_t _FindGlyph(std::uint32_t code) const;
    bool HasChar(std::uint32_t code) const { return _FindGlyph(code) != kAbsent; }
    bool IsIcon(std::uint32_t result) const { return result >= kIconBase && result < kIconBase + mIconCount; }

    // The character at `utf8` (one UTF-8 sequence; an invalid lead byte is
    // '?'). The metrics answer 0 and GetCharData writes nothing for a
    // character that IsValidChar refuses.
    bool IsValidChar(const unsigned char* utf8) const;
    int GetCharWidth(const unsigned char* utf8) const;
    int GetCharHeight(const unsigned char* utf8) const;
    int GetCharOffsetX(const unsigned char* utf8) const;
    int GetCharOffsetY(const unsigned char* utf8) const;
    // Writes the glyph box with its top-left pixel at dst; rows `stride`
    // pixels apart. `colour` holds R | G << 8 | B << 16, top byte zero.
    void GetCharData(const unsigned char* utf8, std::uint32_t* dst, std::uint32_t stride, std::uint32_t colour) const;

    // Ink box of [text, end) (end may be null: up to the zero byte) with the
    // pen starting at (x, y) on the baseline: min inclusive, max exclusive,
    // always containing (x, y). `pen` receives the final pen x. Absent
    // characters are passed over; no kerning is applied.
    void GetTextExtents(const unsigned char* text, const unsigned char* end, int x, int y, GVec2<int>& min,
                        GVec2<int>& max, int& pen) const;

    // Draws [text, end) with its origin (pen start on the baseline) at dst,
    // rows `stride` pixels apart. Only pixels from clipMin to clipMax
    // (inclusive, relative to the origin) are written; the caller makes
    // that rectangle lie inside its buffer. Glyph pixels replace what is
    // there (colour with the coverage alpha); kerning is applied.
    void RenderTextRGBA32(const unsigned char* text, const unsigned char* end, std::uint32_t* dst, std::uint32_t stride,
                          GVec2<int> clipMin, GVec2<int> clipMax, const gal::TColor& colour) const;

    int GetMaxWidth() const;
    int GetMaxHeight() const;

    std::uint32_t GetGlyphCount() const { return mGlyphCount; }
    std::uint32_t GetIconCount() const { return mIconCount; }
    std::uint32_t GetKerningCount() const { return mKerningCount; }
    int GetHeight() const { return mHeight; }
    int GetAscent() const { return mAscent; }
    int GetDescent() const { return mDescent; }
    int GetSpaceAdvance() const { return mSpaceAdvance; }
    // Glyph g's metrics; g must be below GetGlyphCount().
    int GetGlyphOffsetX(std::uint32_t g) const { return static_cast<std::int8_t>(mOffsetsX[g]); }
    int GetGlyphOffsetY(std::uint32_t g) const { return static_cast<std::int8_t>(mOffsetsY[g]); }
    int GetGlyphWidth(std::uint32_t g) const { return mWidths[g]; }
    int GetGlyphHeight(std::uint32_t g) const { return mHeights[g]; }
    int GetGlyphAdvance(std::uint32_t g) const { return static_cast<std::int8_t>(mAdvances[g]); }
    std::uint32_t GetGlyphCode(std::uint32_t g) const;
    // Icon i's size; i must be below GetIconCount().
    int GetIconWidth(std::uint32_t i) const;
    int GetIconHeight(std::uint32_t i) const;
    // The kerning amount between two glyph indices (0 when none applies).
    int GetKerning(std::uint32_t previous, std::uint32_t glyph) const;

    // One character of UTF-8 at `p` (never past a zero byte): its code and
    // the pointer behind it.
    static std::uint32_t DecodeChar(const unsigned char*& p);

    // The lines of the 32-bit pixel writers, exposed for the glyph builders.
    void _DrawGlyphRGBA32NoClip(std::uint32_t g, std::uint32_t* dst, std::uint32_t stride, std::uint32_t colour) const;
    void _DrawGlyphRGBA32Clip(std::uint32_t g, std::uint32_t* dst, std::uint32_t stride, std::uint32_t colour, int left,
                              int right, int top, int bottom) const;
    // Icon box whose bottom-left pixel is the row above dst.
    void _DrawIconRGBA32NoClip(std::uint32_t code, std::uint32_t* dst, std::uint32_t stride) const;
    void _DrawIconRGBA32Clip(std::uint32_t code, std::uint32_t* dst, std::uint32_t stride, int left, int right, int top,
                             int bottom) const;

private:
    void Clear();
    bool _BuildHashTables();
    // _FindGlyph through the lists, without the first page's table.
    std::uint32_t _FindListedGlyph(std::uint32_t code) const;
    std::uint32_t IconPixelStart(std::uint32_t icon) const;
    void _DecodeGlyphs(std::uint64_t pixels);

    res::CResLock mLock;
    std::uint32_t mGlyphCount = 0;
    const unsigned char* mCodes = nullptr;       // N little-endian u16
    const unsigned char* mDataOffsets = nullptr; // N little-endian u32
    const unsigned char* mData = nullptr;
    std::uint64_t mDataBits = 0;
    const unsigned char* mOffsetsX = nullptr;
    const unsigned char* mOffsetsY = nullptr;
    const unsigned char* mWidths = nullptr;
    const unsigned char* mHeights = nullptr;
    const unsigned char* mAdvances = nullptr;
    const unsigned char* mKerning = nullptr; // K 8-byte records
    std::uint32_t mKerningCount = 0;
    int mSpaceAdvance = 0;
    int mHeight = 0;
    int mAscent = 0;
    int mDescent = 0;
    const unsigned char* mIconData = nullptr;  // little-endian u16 pixels
    const unsigned char* mIconSizes = nullptr; // M little-endian u16
    std::uint32_t mIconCount = 0;
    std::uint32_t* mGlyphLists[256];
    std::uint32_t mGlyphListSizes[256];
    std::int32_t mKerningIndex[256];
    // The glyph of each code below 256 (kAbsent when none), as the lists
    // give it: texts are mostly made of these, looked up for every
    // character measured or drawn.
    std::uint32_t mFirstPage[256];
    // Decoded coverage (0: leave the pixel), glyph g's box from
    // mDecodedStart[g] on; both empty when the font draws from the codes.
    std::vector<std::uint8_t> mDecoded;
    std::vector<std::uint32_t> mDecodedStart;
};

// True when `pixels` pixel codes, read from bit `bit` of `data` on, all end
// within the first `limit` bits. Bytes wholly inside the walk are taken a
// byte at a time through a table, the rest bit by bit; the result is the
// bit-by-bit walk's.
bool GlyphCodesFit(const unsigned char* data, std::uint64_t limit, std::uint64_t bit, std::uint64_t pixels);

} // namespace qor::gui
