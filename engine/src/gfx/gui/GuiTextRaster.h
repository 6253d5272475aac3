#pragma once
// The CPU half of the debug text handler's glyph pages: where each of the
// 256 character cells lies, the glyphs drawn into their cells as opaque
// white texels, and the outline or drop shadow around them. Functions over
// caller-owned texel arrays (a page is side x side 32-bit texels, rows of
// `side`, row 0 first, a higher row higher up in a glyph); nothing here
// touches the graphics device.

#include <cstdint>

#include "dtl/vector.h"
#include "numeric/vector.h"

namespace qor::gfx::textraster {

inline constexpr std::uint32_t kCodes = 256;
// The one texel value that marks a glyph texel.
inline constexpr std::uint32_t kGlyphTexel = 0xFFFFFFFFu;
// Cells of a GUI font are bounded (GUI glyphs are at most 255 pixels a
// side) so that a hostile font cannot ask for hundreds of large pages.
inline constexpr std::uint32_t kMaxGuiCell = 256;
// The largest page side; bigger fonts get more pages of this side.
inline constexpr std::uint32_t kMaxPageSide = 1024;

// One glyph of a built-in font: rows bottom first, (width + 7) / 8 bytes a
// row, the leftmost pixel in the top bit of a row's first byte. The bitmap's
// left column lies at pen x - mOriginX and its bottom row at baseline -
// mOriginY (y upwards).
struct TBitmapCharRec {
    std::int32_t mWidth;
    std::int32_t mHeight;
    std::int32_t mOriginX;
    std::int32_t mOriginY;
    std::int32_t mAdvance;
    const unsigned char* mBitmap;
};

// Codes 128 to 159 are no part of a built-in font's table: readers skip them.
inline bool IsOutsideBuiltInTable(std::uint32_t code) { return code >= 128 && code < 160; }

// Cell size of a built-in table: (widest + 2, tallest + 3) over the codes of
// the table; its smallest mOriginY (searched from 99).
GVec2<std::uint32_t> BuiltInCellSize(const TBitmapCharRec* table);
int BuiltInMinOriginY(const TBitmapCharRec* table);

// Page side and count for a GUI font whose cells are cell.x x cell.y (both
// 1 to kMaxGuiCell): the smallest power of two d from 2 with d x d >= 256
// cells' area (1 for no area), halved while above kMaxPageSide with four
// times the pages each time; then enough more pages that each of the 256
// cells lands on a page that exists.
void PlanGuiPages(GVec2<std::uint32_t> cell, std::uint32_t& side, std::uint32_t& pageCount);

// Where every code's cell lies: in code order from (0, 0) of the first page,
// left to right, a new row when the rest of the row is narrower than a
// cell, a new page (only while codes remain) when the rest of the page is
// lower than a cell. False when a cell does not fit a page at all or the
// codes need more than `pageCount` pages.
struct TCellLayout {
    std::uint32_t mX[kCodes];
    std::uint32_t mY[kCodes];
    std::uint32_t mPage[kCodes];
    std::uint32_t mPagesUsed;
};
[[nodiscard]] bool LayoutCells(GVec2<std::uint32_t> cell, std::uint32_t side, std::uint32_t pageCount,
                               TCellLayout& out);

// Draws a built-in glyph into the cell at (x, y): its left column at cell
// column 2, its bottom row at cell row -minOriginY - 4 - mOriginY. Inked
// pixels become glyph texels; pixels that would leave the cell are dropped.
void DrawBitmapGlyph(std::uint32_t* texels, std::uint32_t side, std::uint32_t x, std::uint32_t y,
                     GVec2<std::uint32_t> cell, const TBitmapCharRec& glyph, int minOriginY);

// Copies a GUI glyph (width x height values of `scratch`, rows `cell.x`
// apart, top row first, non-zero = covered) into the cell at (x, y): column
// x + 2 + offsetX + c, row y + 7 + offsetY - r, each texel of the rectangle
// set to a glyph texel or 0. Only texels inside the cell are written.
void CopyGuiGlyph(std::uint32_t* texels, std::uint32_t side, std::uint32_t x, std::uint32_t y,
                  GVec2<std::uint32_t> cell, const std::uint32_t* scratch, int width, int height, int offsetX,
                  int offsetY);

// The stroke texel of a colour whose red, green and blue are byte values:
// 0xFF000000 + blue << 16 + green << 8 + red, each component clamped to 0 to
// 255 and truncated (NaN counts as 0), so no component carries into another.
std::uint32_t PackStroke(const GVec4<float>& colour);

// Stroke modes: 0 none, 1 outline (all eight neighbours), any other value a
// drop shadow (one texel right and one below, inner corners filled).
// Strokes go only into texels holding 0, never into column 0 of a cell or
// across into the next cell, and only glyph texels that were there before
// the stroke cast one, so a stroke value equal to the glyph value does not
// spread. `mask` is scratch space the function sizes; false when it cannot.
[[nodiscard]] bool StrokePage(std::uint32_t* texels, std::uint32_t side, std::uint32_t cellWidth, std::uint32_t mode,
                              std::uint32_t strokeValue, dtl::svector<std::uint8_t>& mask);

} // namespace qor::gfx::textraster
