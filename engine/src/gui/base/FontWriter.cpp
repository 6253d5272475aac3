// Font documents from coverage maps: prefix-coded glyph stream, metrics,
// kerning records and icons.
#include "gui/base/FontWriter.h"

#include <algorithm>

#include "gui/guiGID.h"
#include "res/BinArray.h"

namespace qor::gui {

namespace {

using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;
// The id as a plain hash string: the document writer takes keys of that type.
const HStrNS& K(const HStrNS& id) { return id; }

// Collects the glyph stream bit by bit, filling each byte from its lowest bit. mBits counts the
// bits so far and is therefore also the position of the next code.
class CBitWriter {
public:
    void Put(bool bit)
    {
        if (mBits % 8 == 0) mBytes.push_back(0);
        if (bit) mBytes.back() = static_cast<std::uint8_t>(mBytes.back() | (1u << (mBits % 8)));
        ++mBits;
    }
    // Writes 0 for an empty pixel, 10 for a full one, and 11 with two level bits, high bit first,
    // for the rest. The input must come from QuantiseCoverage: 0xA0 gives (0xA0 - 0x40) / 0x30 = 2
    // and so 1110.
    void Code(std::uint8_t alpha)
    {
        if (!alpha) {
            Put(false);
            return;
        }
        Put(true);
        if (alpha == 0xFF) {
            Put(false);
            return;
        }
        const unsigned v = (alpha - 0x40u) / 0x30u;
        Put(true);
        Put((v & 2u) != 0);
        Put((v & 1u) != 0);
    }
    std::uint64_t mBits = 0;
    std::vector<std::uint8_t> mBytes;
};

template <class T>
bool AddArray(res::EditResRef& dict, const vyn::HashString<vyn::CHStrMgrNS>& key, const std::vector<T>& values)
{
    // An empty vector may have no data pointer, so an array of length 0 points here instead.
    static const T kNone{};
    const T* data = values.empty() ? &kNone : values.data();
    return static_cast<bool>(
        dict.AddPair(key, res::BinArray(data, sizeof(T), static_cast<std::uint32_t>(values.size()))));
}

} // namespace

// Rounds coverage to the nearest level that CBitWriter::Code can write. A tie keeps the lower
// level: 0x58 is 0x18 away from both 0x40 and 0x70 and becomes 0x40.
std::uint8_t QuantiseCoverage(std::uint8_t c)
{
    if (c < 0x28) return 0;
    static const std::uint8_t kLevels[] = {0x40, 0x70, 0xA0, 0xD0, 0xFF};
    std::uint8_t best = kLevels[0];
    for (std::uint8_t level : kLevels)
        if ((c > level ? c - level : level - c) < (c > best ? c - best : best - c)) best = level;
    return best;
}

// Writes glyphs as parallel arrays, where one index describes the same glyph in each. On false the
// document may already be partly filled.
bool WriteFontDocument(const TFontSource& font, res::EditRes& doc)
{
    const std::size_t n = font.mGlyphs.size();
    std::vector<std::uint16_t> codes;
    std::vector<std::int8_t> offsetsX, offsetsY, advances;
    std::vector<std::uint8_t> widths, heights;
    std::vector<std::uint32_t> dataOffsets;
    CBitWriter bits;
    for (const TFontGlyphSource& g : font.mGlyphs) {
        // Glyph sizes tell how many codes belong to a glyph, so a map of another length would not
        // match them.
        if (g.mCoverage.size() != std::size_t(g.mWidth) * g.mHeight) return false;
        codes.push_back(g.mCode);
        offsetsX.push_back(g.mOffsetX);
        offsetsY.push_back(g.mOffsetY);
        widths.push_back(g.mWidth);
        heights.push_back(g.mHeight);
        advances.push_back(g.mAdvance);
        // Offsets count bits, not bytes: after a first glyph with one full and one empty pixel
        // (10, 0), the second starts at 3.
        dataOffsets.push_back(static_cast<std::uint32_t>(bits.mBits));
        for (std::uint8_t c : g.mCoverage) bits.Code(QuantiseCoverage(c));
    }
    if (bits.mBytes.empty()) bits.mBytes.push_back(0);
    res::EditResRef root = doc.GetRoot();
    res::EditResRef glyphs = root.AddPair(K(gid_glyphs), res::Dict()).mVal;
    res::EditResRef metrics = root.AddPair(K(gid_metrics), res::Dict()).mVal;
    if (!glyphs || !metrics) return false;
    bool ok = static_cast<bool>(glyphs.AddPair(K(gid_count), static_cast<int>(n))) &&
              AddArray(glyphs, gid_codes, codes) && AddArray(glyphs, gid_offsetsx, offsetsX) &&
              AddArray(glyphs, gid_offsetsy, offsetsY) && AddArray(glyphs, gid_widths, widths) &&
              AddArray(glyphs, gid_heights, heights) && AddArray(glyphs, gid_advances, advances) &&
              AddArray(glyphs, gid_dataoffsets, dataOffsets);
    if (ok && !font.mKerning.empty()) {
        std::vector<TFontKerningSource> sorted = font.mKerning;
        // Groups the pairs by first character; pairs that share it keep their given order.
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const TFontKerningSource& a, const TFontKerningSource& b) { return a.mFirst < b.mFirst; });
        std::vector<std::uint8_t> records;
        for (const TFontKerningSource& k : sorted) {
            const std::uint16_t amount = static_cast<std::uint16_t>(k.mAmount);
            // Eight bytes per pair: first, second and amount, low byte first, then two zeros. A
            // negative amount is kept in two's complement, so -2 is stored as FE FF.
            const std::uint8_t rec[8] = {std::uint8_t(k.mFirst),
                                         std::uint8_t(k.mFirst >> 8),
                                         std::uint8_t(k.mSecond),
                                         std::uint8_t(k.mSecond >> 8),
                                         std::uint8_t(amount),
                                         std::uint8_t(amount >> 8),
                                         0,
                                         0};
            records.insert(records.end(), rec, rec + 8);
        }
        ok = static_cast<bool>(glyphs.AddPair(
            K(gid_kerning), res::BinArray(records.data(), 8, static_cast<std::uint32_t>(sorted.size()))));
    }
    ok = ok && static_cast<bool>(metrics.AddPair(K(gid_height), font.mHeight)) &&
         static_cast<bool>(metrics.AddPair(K(gid_ascender), font.mAscender)) &&
         static_cast<bool>(metrics.AddPair(K(gid_descender), font.mDescender)) && AddArray(root, gid_data, bits.mBytes);
    if (ok && !font.mIcons.empty()) {
        std::vector<std::uint16_t> sizes, pixels;
        for (const TFontIconSource& icon : font.mIcons) {
            if (icon.mPixels.size() != std::size_t(icon.mWidth) * icon.mHeight) return false;
            // Width in the low byte, height in the high one: 16 by 20 gives 0x1410. Pixels are
            // joined without offsets, so an icon's start follows from the sizes before it.
            sizes.push_back(static_cast<std::uint16_t>(icon.mWidth | (icon.mHeight << 8)));
            pixels.insert(pixels.end(), icon.mPixels.begin(), icon.mPixels.end());
        }
        res::EditResRef icons = root.AddPair(K(gid_icons), res::Dict()).mVal;
        ok = icons && AddArray(icons, gid_data, pixels) && AddArray(icons, gid_sizes, sizes);
    }
    return ok;
}

} // namespace qor::gui
