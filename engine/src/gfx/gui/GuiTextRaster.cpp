/*
 * Plans a debug font's glyph pages and fills them in plain memory. A cell size, measured from the
 * table for a built-in font, leads to a page side and count, and LayoutCells turns these into a
 * place for each code. The glyph functions then draw at those places, and StrokePage comes after
 * them because it finds glyphs by kGlyphTexel. Background texels must start as 0: DrawBitmapGlyph
 * writes inked pixels only, and strokes fill only zeros.
 */
#include "GuiTextRaster.h"

#include <cmath>

namespace qor::gfx::textraster {

GVec2<std::uint32_t> BuiltInCellSize(const TBitmapCharRec* table)
{
    std::int32_t width = 0, height = 0;
    for (std::uint32_t k = 0; k < kCodes; ++k) {
        if (IsOutsideBuiltInTable(k)) continue;
        if (table[k].mWidth > width) width = table[k].mWidth;
        if (table[k].mHeight > height) height = table[k].mHeight;
    }
    // The 2 extra columns are the left margin DrawBitmapGlyph leaves, so the widest glyph just
    // fits. Largest extents of 8 and 13 give a cell of 10 by 16.
    return GVec2<std::uint32_t>(static_cast<std::uint32_t>(width) + 2, static_cast<std::uint32_t>(height) + 3);
}

int BuiltInMinOriginY(const TBitmapCharRec* table)
{
    int lowest = 99;
    for (std::uint32_t k = 0; k < kCodes; ++k)
        if (!IsOutsideBuiltInTable(k) && table[k].mOriginY < lowest) lowest = table[k].mOriginY;
    return lowest;
}

void PlanGuiPages(GVec2<std::uint32_t> cell, std::uint32_t& side, std::uint32_t& pageCount)
{
    const std::uint64_t area = std::uint64_t(kCodes) * cell.x * cell.y;
    std::uint64_t d = 1;
    if (area != 0) {
        d = 2;
        while (d * d < area) d *= 2;
    }
    std::uint32_t pages = 1;
    // Cells of 256 by 256 start at d = 4096, which halves twice to 1024 and makes 16 pages.
    while (d > kMaxPageSide) {
        d /= 2;
        pages *= 4;
    }
    side = static_cast<std::uint32_t>(d);
    // Thin or tall cells waste the row's or the page's rest: count what a
    // page really holds, so that no code is laid out on a page never made.
    const std::uint64_t perPage = std::uint64_t(cell.x ? side / cell.x : 0) * (cell.y ? side / cell.y : 0);
    // Cells of 130 by 31 have a total area that fits one page of side 1024, yet it holds only 7 x
    // 33 = 231 of them, so a second page is added.
    if (perPage != 0) {
        const std::uint64_t needed = (kCodes + perPage - 1) / perPage;
        if (needed > pages) pages = static_cast<std::uint32_t>(needed);
    }
    pageCount = pages;
}

bool LayoutCells(GVec2<std::uint32_t> cell, std::uint32_t side, std::uint32_t pageCount, TCellLayout& out)
{
    if (cell.x == 0 || cell.y == 0 || cell.x > side || cell.y > side || pageCount == 0) return false;
    std::uint32_t x = 0, y = 0, page = 0;
    for (std::uint32_t k = 0; k < kCodes; ++k) {
        out.mX[k] = x;
        out.mY[k] = y;
        out.mPage[k] = page;
        x += cell.x;
        // Each cell was known to fit before it was placed, so x never passes side and the unsigned
        // subtraction cannot wrap.
        if (side - x < cell.x) {
            x = 0;
            y += cell.y;
            // A page whose last cell is the last code is not followed by an
            // empty one.
            if (side - y < cell.y && k + 1 < kCodes) {
                y = 0;
                ++page;
                if (page >= pageCount) return false;
            }
        }
    }
    out.mPagesUsed = page + 1;
    return true;
}

void DrawBitmapGlyph(std::uint32_t* texels, std::uint32_t side, std::uint32_t x, std::uint32_t y,
                     GVec2<std::uint32_t> cell, const TBitmapCharRec& glyph, int minOriginY)
{
    if (glyph.mWidth <= 0 || glyph.mHeight <= 0 || !glyph.mBitmap) return;
    const std::uint32_t rowBytes = (static_cast<std::uint32_t>(glyph.mWidth) + 7) / 8;
    for (std::int32_t r = 0; r < glyph.mHeight; ++r) {
        // The baseline falls on row -minOriginY - 4. With minOriginY -9 that is row 5, and a glyph
        // with mOriginY 3 starts at row 2. Signed arithmetic lets the next test catch rows under
        // the cell.
        const long row = long(r) - glyph.mOriginY - minOriginY - 4;
        if (row < 0 || row >= long(cell.y) || y + row >= side) continue;
        const unsigned char* bits = glyph.mBitmap + std::size_t(r) * rowBytes;
        for (std::int32_t c = 0; c < glyph.mWidth; ++c) {
            const std::uint32_t column = 2 + static_cast<std::uint32_t>(c);
            if (column >= cell.x || x + column >= side) break;
            // Pixel 9 of a row, for example, is tested with 0x40 in the second byte.
            if (bits[c / 8] & (0x80u >> (c % 8))) texels[std::size_t(y + row) * side + x + column] = kGlyphTexel;
        }
    }
}

void CopyGuiGlyph(std::uint32_t* texels, std::uint32_t side, std::uint32_t x, std::uint32_t y,
                  GVec2<std::uint32_t> cell, const std::uint32_t* scratch, int width, int height, int offsetX,
                  int offsetY)
{
    for (int r = 0; r < height && r < int(cell.y); ++r) {
        // Scratch rows run downwards and page rows upwards, so the row falls as r grows: offsetY 5
        // puts r = 0 on row 12 and r = 1 on row 11.
        const long row = 7L + offsetY - r;
        if (row < 0 || row >= long(cell.y) || y + row >= side) continue;
        for (int c = 0; c < width && c < int(cell.x); ++c) {
            const long column = 2L + offsetX + c;
            if (column < 0 || column >= long(cell.x) || x + column >= side) continue;
            texels[std::size_t(y + row) * side + x + column] =
                scratch[std::size_t(r) * cell.x + std::size_t(c)] != 0 ? kGlyphTexel : 0u;
        }
    }
}

namespace {

std::uint32_t StrokeByte(float value)
{
    if (!(value > 0.0f)) return 0;
    if (value >= 255.0f) return 255;
    return static_cast<std::uint32_t>(value);
}

} // namespace

std::uint32_t PackStroke(const GVec4<float>& colour)
{
    // Red 255, green 128 and blue 0 give 0xFF0080FF. The top byte keeps even a black stroke
    // different from 0, the value of a free texel.
    return 0xFF000000u + (StrokeByte(colour.z) << 16) + (StrokeByte(colour.y) << 8) + StrokeByte(colour.x);
}

bool StrokePage(std::uint32_t* texels, std::uint32_t side, std::uint32_t cellWidth, std::uint32_t mode,
                std::uint32_t strokeValue, dtl::svector<std::uint8_t>& mask)
{
    if (mode == 0 || side == 0 || cellWidth == 0) return true;
    const std::uint32_t count = side * side;
    mask.clear();
    if (!mask.resize(count, 0)) return false;
    // The mask records the glyphs before any stroke is written; testing texels directly would let
    // a stroke equal to kGlyphTexel cast strokes of its own.
    for (std::uint32_t i = 0; i < count; ++i) mask[i] = texels[i] == kGlyphTexel ? 1 : 0;
    auto glyph = [&](std::uint32_t px, std::uint32_t py) { return mask[std::size_t(py) * side + px] != 0; };
    auto put = [&](std::uint32_t px, std::uint32_t py) {
        std::uint32_t& t = texels[std::size_t(py) * side + px];
        if (t == 0) t = strokeValue;
    };
    for (std::uint32_t x = 0; x < side; ++x) {
        const std::uint32_t c = x % cellWidth;
        // In cells 10 wide, a glyph texel in column 1 may not stroke leftwards into column 0, and
        // one in column 9 may not stroke rightwards into the next cell.
        const bool left = x > 0 && c > 1;
        const bool right = x + 1 < side && c + 1 < cellWidth;
        for (std::uint32_t y = 0; y < side; ++y) {
            if (!glyph(x, y)) continue;
            const bool lower = y > 0;
            const bool upper = y + 1 < side;
            if (mode == 1) {
                if (left) put(x - 1, y);
                if (right) put(x + 1, y);
                if (lower) put(x, y - 1);
                if (upper) put(x, y + 1);
                if (left && lower) put(x - 1, y - 1);
                if (left && upper) put(x - 1, y + 1);
                if (right && lower) put(x + 1, y - 1);
                if (right && upper) put(x + 1, y + 1);
            } else {
                // Higher rows lie higher up in the glyph, so y - 1 is the row below.
                if (right && lower) put(x + 1, y - 1);
                if (right && upper && glyph(x, y + 1)) put(x + 1, y);
                if (lower && left && glyph(x - 1, y)) put(x, y - 1);
            }
        }
    }
    return true;
}

} // namespace qor::gfx::textraster
