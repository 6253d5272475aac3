#pragma once
// Builds a font document (the format CFont reads) from glyph coverage maps,
// for the font tools and for fixtures. Coverage is quantised to the five
// levels the glyph stream can hold: below 0x28 leaves the pixel, otherwise
// the nearest of 0x40, 0x70, 0xA0, 0xD0 and 0xFF.

#include <cstdint>
#include <vector>

#include "res/EditRes.h"

namespace qor::gui {

struct TFontGlyphSource {
    std::uint16_t mCode = 0;
    std::int8_t mOffsetX = 0; // left edge of the box relative to the pen
    std::int8_t mOffsetY = 0; // rise of the top row above the baseline
    std::uint8_t mWidth = 0;
    std::uint8_t mHeight = 0;
    std::int8_t mAdvance = 0;
    std::vector<std::uint8_t> mCoverage; // mWidth x mHeight, rows from the top
};

struct TFontKerningSource {
    std::uint16_t mFirst = 0; // glyph indices
    std::uint16_t mSecond = 0;
    std::int16_t mAmount = 0;
};

struct TFontIconSource {
    std::uint8_t mWidth = 0;
    std::uint8_t mHeight = 0;
    std::vector<std::uint16_t> mPixels; // R | G << 4 | B << 8 | A << 12, rows from the top
};

struct TFontSource {
    int mHeight = 0;
    int mAscender = 0;
    int mDescender = 0;
    std::vector<TFontGlyphSource> mGlyphs;
    std::vector<TFontKerningSource> mKerning; // sorted by first glyph when written
    std::vector<TFontIconSource> mIcons;
};

// The alpha a coverage value is written with (0: the pixel is left).
std::uint8_t QuantiseCoverage(std::uint8_t coverage);

// Fills the root of `doc` (an empty dictionary) with the font. False when a
// glyph's coverage does not hold width x height values, an icon's pixels do
// not hold width x height values, or the document cannot grow.
[[nodiscard]] bool WriteFontDocument(const TFontSource& font, res::EditRes& doc);

} // namespace qor::gui
