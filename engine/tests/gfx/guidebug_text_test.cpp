// The debug text handler: the built-in fonts' tables, the cells, pages and
// strokes of the glyph pages, the pages as the device holds them (read back
// texel for texel, also after a lost context), GUI fonts, and text layout.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "GfxRootFixture.h"
#include "TextureReadback.h"
#include "gal/base/TextureBase.h"
#include "gfx/gui/CGuiDebugObjText.h"
#include "gfx/gui/DebugFontTables.h"
#include "gfx/gui/GuiTextRaster.h"

namespace {

using namespace qor;
using namespace qor::gfx;
using namespace qor::gfx::textraster;
using Handler = CGuiTextHandler;
using UV2 = GVec2<std::uint32_t>;

const TBitmapCharRec* Table(int font) { return font == 1 ? debugfont::gLetters9By15 : debugfont::gLetters8By13; }

// ---- the built-in fonts' tables ----

struct TTelling {
    int mFont;
    int mCode;
    int mWidth, mHeight, mOriginX, mOriginY;
    std::vector<std::uint8_t> mRows; // bottom first, as stored
};

std::vector<std::uint8_t> Repeat(std::vector<std::uint8_t> unit, int times)
{
    std::vector<std::uint8_t> out;
    for (int i = 0; i < times; ++i) out.insert(out.end(), unit.begin(), unit.end());
    return out;
}

TEST(DebugFontTables, TellingGlyphsAreExactlyAsDrawn)
{
    std::vector<std::uint8_t> cross = Repeat({0x08, 0x00}, 6);
    cross.push_back(0xFF);
    cross.push_back(0x80);
    const std::vector<std::uint8_t> top = Repeat({0x08, 0x00}, 8);
    cross.insert(cross.end(), top.begin(), top.end());
    const TTelling cases[] = {
        {0, 1, 7, 7, 0, -1, {0x10, 0x38, 0x7C, 0xFE, 0x7C, 0x38, 0x10}},
        {0, '.', 3, 3, -2, 1, {0x40, 0xE0, 0x40}},
        {0, 'A', 6, 9, -1, 0, {0x84, 0x84, 0x84, 0xFC, 0x84, 0x84, 0x84, 0x48, 0x30}},
        {0, 'g', 6, 8, -1, 2, {0x78, 0x84, 0x78, 0x80, 0x70, 0x88, 0x88, 0x74}},
        {0, '|', 1, 9, -3, 0, Repeat({0x80}, 9)},
        {1, 'A', 7, 10, -1, 0, {0x82, 0x82, 0x82, 0xFE, 0x82, 0x82, 0x82, 0x44, 0x28, 0x10}},
        {1, 15, 9, 15, 0, 3, cross},
    };
    for (const TTelling& t : cases) {
        SCOPED_TRACE(testing::Message() << "font " << t.mFont << " code " << t.mCode);
        const TBitmapCharRec& g = Table(t.mFont)[t.mCode];
        EXPECT_EQ(g.mWidth, t.mWidth);
        EXPECT_EQ(g.mHeight, t.mHeight);
        EXPECT_EQ(g.mOriginX, t.mOriginX);
        EXPECT_EQ(g.mOriginY, t.mOriginY);
        ASSERT_NE(g.mBitmap, nullptr);
        EXPECT_EQ(std::vector<std::uint8_t>(g.mBitmap, g.mBitmap + t.mRows.size()), t.mRows);
    }
}

TEST(DebugFontTables, EveryGlyphKeepsToItsFontsMetrics)
{
    struct TMetrics {
        int mAdvance, mWidest, mTallest, mOriginXMin, mOriginYMin, mOriginYMax, mAbove;
        UV2 mCell;
    };
    const TMetrics metrics[] = {{8, 8, 13, -3, -8, 2, 11, UV2(10, 16)}, {9, 9, 15, -4, -9, 3, 12, UV2(11, 18)}};
    for (int font = 0; font < 2; ++font) {
        SCOPED_TRACE(font);
        const TMetrics& m = metrics[font];
        const TBitmapCharRec* table = Table(font);
        int drawn = 0;
        for (int k = 0; k < 256; ++k) {
            if (IsOutsideBuiltInTable(std::uint32_t(k))) continue;
            const TBitmapCharRec& g = table[k];
            EXPECT_EQ(g.mAdvance, m.mAdvance) << k;
            const bool empty = k == 0 || k == 32 || k == 127 || k == 160;
            if (empty) {
                EXPECT_TRUE(g.mWidth == 0 && g.mHeight == 0 && g.mOriginX == 0 && g.mOriginY == 0 && !g.mBitmap) << k;
                continue;
            }
            ++drawn;
            EXPECT_TRUE(g.mBitmap && g.mWidth > 0 && g.mWidth <= m.mWidest && g.mHeight > 0 && g.mHeight <= m.mTallest)
                << k;
            EXPECT_TRUE(g.mOriginX >= m.mOriginXMin && g.mOriginX <= 0) << k;
            EXPECT_TRUE(g.mOriginY >= m.mOriginYMin && g.mOriginY <= m.mOriginYMax) << k;
            EXPECT_LE(g.mHeight - g.mOriginY, m.mAbove) << k;
        }
        EXPECT_EQ(drawn, 220);
        EXPECT_EQ(BuiltInCellSize(table), m.mCell);
        EXPECT_EQ(BuiltInMinOriginY(table), m.mOriginYMin);
    }
}

// ---- cells, pages and strokes on the CPU ----

TEST(GuiTextRaster, CellsOfTheBuiltInFonts)
{
    struct TCase {
        UV2 mCell;
        std::uint32_t mPerRow;
        UV2 mA;
    };
    const TCase cases[] = {{UV2(10, 16), 25, UV2(150, 32)}, {UV2(11, 18), 23, UV2(209, 36)}};
    for (const TCase& c : cases) {
        TCellLayout cells;
        ASSERT_TRUE(LayoutCells(c.mCell, 256, 1, cells));
        EXPECT_EQ(cells.mPagesUsed, 1u);
        EXPECT_EQ(cells.mX[c.mPerRow], 0u);
        EXPECT_EQ(cells.mY[c.mPerRow], c.mCell.y);
        EXPECT_EQ(UV2(cells.mX['A'], cells.mY['A']), c.mA);
        EXPECT_EQ(cells.mPage['A'], 0u);
    }
}

TEST(GuiTextRaster, GuiFontPagesHoldEveryCode)
{
    struct TCase {
        UV2 mCell;
        std::uint32_t mSide, mPages, mUsed;
        std::uint32_t mFirstOnPage1; // 256 when all fit page 0
    };
    const TCase cases[] = {
        {UV2(20, 24), 512, 1, 1, 256},
        // 14 rows of 14 cells: codes 0 to 195 on page 0; pages 2 and 3 stay empty.
        {UV2(70, 70), 1024, 4, 2, 196},
        // Thin tall cells waste most of a page: 204 fit the first one, so a
        // second page is made for the rest.
        {UV2(5, 200), 512, 2, 2, 204},
        // 256 cells fill the page exactly: no page follows.
        {UV2(16, 16), 256, 1, 1, 256},
        {UV2(1, 1), 16, 1, 1, 256},
        {UV2(256, 256), 1024, 16, 16, 16},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mCell.x << " x " << c.mCell.y);
        std::uint32_t side = 0, pages = 0;
        PlanGuiPages(c.mCell, side, pages);
        EXPECT_EQ(side, c.mSide);
        EXPECT_EQ(pages, c.mPages);
        TCellLayout cells;
        ASSERT_TRUE(LayoutCells(c.mCell, side, pages, cells));
        EXPECT_EQ(cells.mPagesUsed, c.mUsed);
        for (std::uint32_t k = 0; k < 256; ++k) {
            ASSERT_LT(cells.mPage[k], pages) << k;
            EXPECT_LE(cells.mX[k] + c.mCell.x, side);
            EXPECT_LE(cells.mY[k] + c.mCell.y, side);
        }
        if (c.mFirstOnPage1 < 256) {
            EXPECT_EQ(cells.mPage[c.mFirstOnPage1 - 1], 0u);
            EXPECT_EQ(cells.mPage[c.mFirstOnPage1], 1u);
        }
    }
    // Too few pages for the codes, or a cell larger than a page: refused.
    TCellLayout cells;
    EXPECT_FALSE(LayoutCells(UV2(70, 70), 1024, 1, cells));
    EXPECT_FALSE(LayoutCells(UV2(300, 10), 256, 4, cells));
}

// A 20 x 16 page of two 10-wide cells, every texel listed as a character:
// '.' empty, '#' glyph, 's' stroke. Row 0 first.
std::vector<std::uint32_t> Page(const std::vector<const char*>& rows, std::uint32_t stroke)
{
    std::vector<std::uint32_t> texels;
    for (const char* row : rows)
        for (const char* c = row; *c; ++c) texels.push_back(*c == '#' ? kGlyphTexel : *c == 's' ? stroke : 0u);
    return texels;
}

TEST(GuiTextRaster, StrokesStayInTheirCells)
{
    const std::uint32_t s = 0xFF010101u;
    struct TCase {
        const char* mName;
        std::uint32_t mMode;
        std::vector<const char*> mIn, mOut;
    };
    // 4 rows of a 16-wide page with cells 8 wide (cell columns 0 to 7, 8 to 15).
    const TCase cases[] = {
        {"outline of a lone texel",
         1,
         {"................", "....#...........", "................", "................"},
         {"...sss..........", "...s#s..........", "...sss..........", "................"}},
        {"shadow of a lone texel",
         2,
         {"................", "....#...........", "................", "................"},
         {".....s..........", "....#...........", "................", "................"}},
        {"shadow of a corner, one right and one below",
         2,
         {"................", "...##...........", "...#............", "................"},
         {"....ss..........", "...##...........", "...#............", "................"}},
        {"shadow beside a vertical stroke and below a horizontal one",
         2,
         {"................", "...#............", "...#............", "...###.........."},
         {"....s...........", "...#s...........", "...#sss.........", "...###.........."}},
        {"no stroke left of cell column 1 nor into column 0 of the next cell",
         1,
         {".#.....#........", "................", "................", "................"},
         {".#s...s#........", ".ss...ss........", "................", "................"}},
        {"none",
         0,
         {"................", "....#...........", "................", "................"},
         {"................", "....#...........", "................", "................"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.mName);
        // Square page: the 4 rows given, then empty ones.
        std::vector<const char*> in = c.mIn, out = c.mOut;
        while (in.size() < 16) in.push_back("................");
        while (out.size() < 16) out.push_back("................");
        std::vector<std::uint32_t> texels = Page(in, s);
        dtl::svector<std::uint8_t> mask;
        ASSERT_TRUE(StrokePage(texels.data(), 16, 8, c.mMode, s, mask));
        EXPECT_EQ(texels, Page(out, s));
    }
}

TEST(GuiTextRaster, ColumnZeroOfACellIsNeverStroked)
{
    std::vector<std::uint32_t> texels(16 * 16, 0u);
    texels[1 * 16 + 1] = kGlyphTexel; // cell column 1
    texels[1 * 16 + 9] = kGlyphTexel; // cell column 1 of the second cell
    dtl::svector<std::uint8_t> mask;
    ASSERT_TRUE(StrokePage(texels.data(), 16, 8, 1, 0xFF000000u, mask));
    for (std::uint32_t y = 0; y < 16; ++y) {
        EXPECT_EQ(texels[y * 16 + 0], 0u) << y;
        EXPECT_EQ(texels[y * 16 + 8], 0u) << y;
    }
    EXPECT_EQ(texels[0 * 16 + 2], 0xFF000000u);
}

TEST(GuiTextRaster, AWhiteStrokeDoesNotSpread)
{
    // A stroke packed to the glyph value used to be read back as glyph
    // texels by the rest of the scan and grew across the whole cell.
    std::vector<std::uint32_t> texels(16 * 16, 0u);
    texels[5 * 16 + 4] = kGlyphTexel;
    const std::uint32_t white = PackStroke(GVec4<float>(255, 255, 255, 0));
    ASSERT_EQ(white, kGlyphTexel);
    dtl::svector<std::uint8_t> mask;
    ASSERT_TRUE(StrokePage(texels.data(), 16, 8, 1, white, mask));
    std::uint32_t set = 0;
    for (std::uint32_t t : texels) set += t != 0;
    EXPECT_EQ(set, 9u);
}

TEST(GuiTextRaster, StrokeColoursArePackedPerByte)
{
    struct TCase {
        GVec4<float> mColour;
        std::uint32_t mPacked;
    };
    const TCase cases[] = {
        {GVec4<float>(1, 1, 1, 0), 0xFF010101u},
        {GVec4<float>(10.9f, 20.2f, 30.5f, 1), 0xFF1E140Au},
        // Out of range components are clamped, never carried into the next byte.
        {GVec4<float>(300, -5, 256, 0), 0xFFFF00FFu},
        {GVec4<float>(std::nanf(""), 2, 3, 0), 0xFF030200u},
    };
    for (const TCase& c : cases) EXPECT_EQ(PackStroke(c.mColour), c.mPacked);
}

TEST(GuiTextRaster, GuiGlyphsAreClippedToTheirCell)
{
    // Cells of 6 x 8 on a 16-wide page: the cell at (6, 0). A glyph offset
    // far to the left and up, and one far to the right and down, would
    // reach the neighbouring cells and past the page.
    const UV2 cell(6, 8);
    std::vector<std::uint32_t> scratch(6 * 8, 1u);
    for (const GVec2<int> offset : {GVec2<int>(-5, 4), GVec2<int>(3, -9), GVec2<int>(20, 20)}) {
        std::vector<std::uint32_t> texels(16 * 16, 0x12345678u);
        CopyGuiGlyph(texels.data(), 16, 6, 0, cell, scratch.data(), 6, 8, offset.x, offset.y);
        for (std::uint32_t y = 0; y < 16; ++y)
            for (std::uint32_t x = 0; x < 16; ++x) {
                const bool inside = x >= 6 && x < 12 && y < 8;
                if (!inside) EXPECT_EQ(texels[y * 16 + x], 0x12345678u) << x << "," << y;
            }
    }
}

// ---- a GUI font for the handler ----

// Every code below `mCount` is a glyph of width x height whose pixels are all
// covered; the largest glyph is maxWidth x maxHeight.
class CTestFont : public IGuiTextFont {
public:
    CTestFont(int width, int height, int maxWidth, int maxHeight, int offsetX, int offsetY, int count)
        : mWidth(width), mHeight(height), mMaxWidth(maxWidth), mMaxHeight(maxHeight), mOffsetX(offsetX),
          mOffsetY(offsetY), mCount(count)
    {}
    bool IsValidChar(const unsigned char* c) const override { return *c < mCount; }
    int GetCharWidth(const unsigned char* c) const override { return IsValidChar(c) ? mWidth : 0; }
    int GetCharHeight(const unsigned char* c) const override { return IsValidChar(c) ? mHeight : 0; }
    int GetCharOffsetX(const unsigned char*) const override { return mOffsetX; }
    int GetCharOffsetY(const unsigned char*) const override { return mOffsetY; }
    void GetCharData(const unsigned char*, std::uint32_t* out, std::uint32_t stride,
                     std::uint32_t colour) const override
    {
        for (int r = 0; r < mHeight; ++r)
            for (int c = 0; c < mWidth; ++c) out[std::size_t(r) * stride + std::size_t(c)] = colour;
    }
    int GetMaxWidth() const override { return mMaxWidth; }
    int GetMaxHeight() const override { return mMaxHeight; }

private:
    int mWidth, mHeight, mMaxWidth, mMaxHeight, mOffsetX, mOffsetY, mCount;
};

dtl::CRefPtrConst<IGuiTextFont> Font(int width, int height, int maxWidth, int maxHeight, int offsetX = 0,
                                     int offsetY = 0, int count = 256)
{
    return dtl::CRefPtrConst<IGuiTextFont>(
        dtl::NewRefCounted<CTestFont>(width, height, maxWidth, maxHeight, offsetX, offsetY, count));
}

// ---- the handler on a headless context ----

class GuiTextHandler : public qortest::CGfxRootTest {
protected:
    gal::CRenderManager* Manager() const { return mRender->GetRenderManager(); }

    // Page `index` read back: texel (x, y) at [y * side + x], bytes R, G, B, A
    // packed as the handler writes them.
    std::vector<std::uint32_t> Read(const Handler& h, std::uint32_t index)
    {
        const std::uint32_t side = h.GetTextureSize().x;
        bool readable = false;
        const std::vector<std::uint8_t> bytes =
            qortest::ReadTextureRGBA(h.GetPage(index), int(side), int(side), &readable);
        EXPECT_TRUE(readable);
        std::vector<std::uint32_t> texels(std::size_t(side) * side);
        std::memcpy(texels.data(), bytes.data(), texels.size() * 4);
        return texels;
    }
};

// What the handler's page must hold for a built-in font: each glyph's inked
// pixels at cell column 2 + c and cell row baseline + r - originY, from the
// table itself.
std::vector<std::uint32_t> ExpectedGlyphs(int font)
{
    const TBitmapCharRec* table = Table(font);
    const UV2 cell = font == 1 ? UV2(11, 18) : UV2(10, 16);
    const int baseline = font == 1 ? 5 : 4;
    std::vector<std::uint32_t> texels(256 * 256, 0u);
    for (std::uint32_t k = 0; k < 256; ++k) {
        if (IsOutsideBuiltInTable(k)) continue;
        const std::uint32_t perRow = 256 / cell.x;
        const std::uint32_t x = (k % perRow) * cell.x, y = (k / perRow) * cell.y;
        const TBitmapCharRec& g = table[k];
        const int rowBytes = (g.mWidth + 7) / 8;
        for (int r = 0; r < g.mHeight; ++r)
            for (int c = 0; c < g.mWidth; ++c)
                if (g.mBitmap[r * rowBytes + c / 8] & (0x80 >> (c % 8)))
                    texels[(y + std::uint32_t(baseline + r - g.mOriginY)) * 256 + x + 2 + std::uint32_t(c)] =
                        0xFFFFFFFFu;
    }
    return texels;
}

TEST_F(GuiTextHandler, BuiltInPagesHoldTheGlyphsTexelForTexel)
{
    for (int font : {0, 1}) {
        SCOPED_TRACE(font);
        Handler h;
        ASSERT_TRUE(h.Init(Handler::EFont(font), GVec4<float>(1, 1, 1, 0), Handler::strokeNone, Manager()));
        EXPECT_EQ(h.GetCharSize(), font == 1 ? UV2(11, 18) : UV2(10, 16));
        EXPECT_EQ(h.GetTextureSize(), UV2(256, 256));
        ASSERT_EQ(h.GetPageCount(), 1u);
        EXPECT_TRUE(Read(h, 0) == ExpectedGlyphs(font));
    }
    // Any other font number is the 8 by 13 font.
    Handler other;
    ASSERT_TRUE(other.Init(Handler::EFont(7), GVec4<float>(0, 0, 0, 0), Handler::strokeNone, Manager()));
    EXPECT_EQ(other.GetFontType(), Handler::font8By13);
    EXPECT_EQ(other.GetCharSize(), UV2(10, 16));
}

TEST_F(GuiTextHandler, TheEnginesOutlinedFontAndItsCellOfA)
{
    Handler h;
    ASSERT_TRUE(h.Init(Handler::font8By13, GVec4<float>(1, 1, 1, 0), Handler::strokeOutline, Manager()));
    EXPECT_EQ(h.GetCharUV('A'), GVec2<float>(0.5859375f, 0.125f));
    EXPECT_EQ(h.GetCharTexture('A'), 0u);
    const std::vector<std::uint32_t> page = Read(h, 0);
    const std::vector<std::uint32_t> glyphs = ExpectedGlyphs(0);
    for (std::uint32_t y = 32; y < 48; ++y)
        for (std::uint32_t x = 150; x < 160; ++x) {
            const std::uint32_t t = page[y * 256 + x];
            const bool inked = x >= 152 && x <= 157 && y >= 36 && y <= 44 && glyphs[y * 256 + x] != 0;
            EXPECT_EQ(t == 0xFFFFFFFFu, inked) << x << "," << y;
            // Stroke texels: bytes 1, 1, 1, 255.
            if (t != 0 && t != 0xFFFFFFFFu) EXPECT_EQ(t, 0xFF010101u) << x << "," << y;
        }
    // The A's top corners: the apex row (44) is "..##..", so (153, 44) is an
    // outline texel beside the glyph, and column 150 of the cell stays empty.
    EXPECT_EQ(page[44 * 256 + 153], 0xFF010101u);
    for (std::uint32_t y = 32; y < 48; ++y) EXPECT_EQ(page[y * 256 + 150], 0u);
}

TEST_F(GuiTextHandler, PagesComeBackTheSameAfterALostContext)
{
    Handler builtIn, gui;
    ASSERT_TRUE(builtIn.Init(Handler::font9By15, GVec4<float>(10, 20, 30, 0), Handler::strokeShadow, Manager()));
    ASSERT_TRUE(gui.Init(Font(6, 9, 8, 10, 1, 0, 128), GVec4<float>(1, 1, 1, 0), Handler::strokeOutline, Manager()));
    const std::vector<std::uint32_t> before = Read(builtIn, 0), guiBefore = Read(gui, 0);
    GVec2<float> uv[256];
    for (int k = 0; k < 256; ++k) uv[k] = builtIn.GetCharUV(static_cast<unsigned char>(k));

    EXPECT_TRUE(Manager()->UnloadResources());
    EXPECT_FALSE(builtIn.GetPage(0)->IsLoaded());
    Manager()->ReloadResources();
    ASSERT_TRUE(builtIn.GetPage(0)->IsLoaded());
    EXPECT_TRUE(Read(builtIn, 0) == before);
    EXPECT_TRUE(Read(gui, 0) == guiBefore);
    for (int k = 0; k < 256; ++k) EXPECT_EQ(builtIn.GetCharUV(static_cast<unsigned char>(k)), uv[k]) << k;
}

TEST_F(GuiTextHandler, InitHappensOnce)
{
    Handler h;
    EXPECT_FALSE(h.Init(Handler::font8By13, GVec4<float>(1, 1, 1, 0), Handler::strokeOutline, nullptr));
    EXPECT_FALSE(h.IsInitialized());
    EXPECT_FALSE(h.Init(dtl::CRefPtrConst<IGuiTextFont>(), GVec4<float>(1, 1, 1, 0), Handler::strokeNone, Manager()));
    EXPECT_FALSE(h.Init(Font(300, 4, 300, 4), GVec4<float>(1, 1, 1, 0), Handler::strokeNone, Manager()));
    EXPECT_FALSE(h.IsInitialized());
    ASSERT_TRUE(h.Init(Handler::font8By13, GVec4<float>(1, 1, 1, 0), Handler::strokeOutline, Manager()));
    EXPECT_FALSE(h.Init(Handler::font9By15, GVec4<float>(2, 2, 2, 0), Handler::strokeShadow, Manager()));
    EXPECT_FALSE(h.Init(Font(6, 9, 8, 10), GVec4<float>(1, 1, 1, 0), Handler::strokeNone, Manager()));
    EXPECT_EQ(h.GetFontType(), Handler::font8By13);
    EXPECT_EQ(h.GetCharSize(), UV2(10, 16));
    EXPECT_EQ(h.GetStroke(), Handler::strokeOutline);
    EXPECT_EQ(h.GetPageCount(), 1u);
}

TEST_F(GuiTextHandler, GuiFontsGetPagesForEveryCode)
{
    Handler h;
    ASSERT_TRUE(h.Init(Font(70, 70, 70, 70), GVec4<float>(0, 0, 0, 0), Handler::strokeNone, Manager()));
    EXPECT_EQ(h.GetFontType(), Handler::fontGUI);
    EXPECT_EQ(h.GetCharSize(), UV2(70, 70));
    EXPECT_EQ(h.GetTextureSize(), UV2(1024, 1024));
    ASSERT_EQ(h.GetPageCount(), 4u);
    EXPECT_EQ(h.GetCharTexture(195), 0u);
    EXPECT_EQ(h.GetCharTexture(196), 1u);
    EXPECT_EQ(h.GetCharUV(196), GVec2<float>(0, 0));
    EXPECT_TRUE(h.GetPage(1)->IsLoaded());
    EXPECT_FALSE(h.GetPage(2)->IsLoaded());
    EXPECT_FALSE(h.GetPage(3)->IsLoaded());
    EXPECT_EQ(h.GetPage(4), nullptr);
    EXPECT_EQ(h.GetPage(0xFFFFFFFFu), nullptr);

    // Thin tall glyphs: more cells than the planned page holds.
    Handler thin;
    ASSERT_TRUE(thin.Init(Font(5, 200, 5, 200), GVec4<float>(0, 0, 0, 0), Handler::strokeNone, Manager()));
    for (int k = 0; k < 256; ++k) {
        ASSERT_LT(thin.GetCharTexture(static_cast<unsigned char>(k)), thin.GetPageCount()) << k;
        EXPECT_NE(thin.GetPage(thin.GetCharTexture(static_cast<unsigned char>(k))), nullptr);
    }
}

TEST_F(GuiTextHandler, GuiGlyphsLandInsideTheirCells)
{
    // Glyphs of the full cell size copied two texels right and seven down
    // would cover the neighbouring cells: only the cell's own texels are set.
    Handler h;
    ASSERT_TRUE(h.Init(Font(4, 6, 4, 6, 0, 0, 256), GVec4<float>(0, 0, 0, 0), Handler::strokeNone, Manager()));
    ASSERT_EQ(h.GetTextureSize(), UV2(128, 128));
    const std::vector<std::uint32_t> page = Read(h, 0);
    // Cell of code 0 at (0, 0): columns 2 and 3, rows 2 to 5 (rows 7 - r, r < 6, inside 6 rows).
    for (std::uint32_t y = 0; y < 6; ++y)
        for (std::uint32_t x = 0; x < 4; ++x)
            EXPECT_EQ(page[y * 128 + x], (x >= 2 && y >= 2) ? 0xFFFFFFFFu : 0u) << x << "," << y;
}

// ---- text layout ----

struct TPlaced {
    std::uint32_t mCode, mColumn, mLine, mPage;
};

std::vector<TPlaced> Lay(const Handler& h, const char* text, Handler::ETab tab)
{
    std::vector<TPlaced> out;
    h.ForEachGlyph(text, tab, [&](const Handler::TGlyphPlace& g) {
        out.push_back({g.mCode, g.mColumn, g.mLine, g.mPage});
    });
    return out;
}

TEST_F(GuiTextHandler, TextsAreLaidOutByteByByte)
{
    Handler h;
    EXPECT_TRUE(Lay(h, "abc", Handler::tabFourCells).empty()) << "nothing before Init";
    ASSERT_TRUE(h.Init(Handler::font8By13, GVec4<float>(1, 1, 1, 0), Handler::strokeOutline, Manager()));

    struct TCase {
        const char* mText;
        Handler::ETab mTab;
        std::vector<TPlaced> mGlyphs;
        Handler::TTextExtent mExtent;
    };
    const TCase cases[] = {
        {"ab\tc", Handler::tabFourCells, {{'a', 0, 0, 0}, {'b', 1, 0, 0}, {'c', 6, 0, 0}}, {7, 1, 4}},
        {"ab\tc", Handler::tabStopsOfEight, {{'a', 0, 0, 0}, {'b', 1, 0, 0}, {'c', 8, 0, 0}}, {9, 1, 4}},
        {"x\r\ny", Handler::tabFourCells, {{'x', 0, 0, 0}, {'y', 0, 2, 0}}, {1, 3, 4}},
        // A byte without a glyph still takes its (transparent) cell.
        {"\x85z", Handler::tabFourCells, {{0x85, 0, 0, 0}, {'z', 1, 0, 0}}, {2, 1, 2}},
        {"", Handler::tabFourCells, {}, {0, 1, 0}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.mText);
        const std::vector<TPlaced> got = Lay(h, c.mText, c.mTab);
        ASSERT_EQ(got.size(), c.mGlyphs.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].mCode, c.mGlyphs[i].mCode);
            EXPECT_EQ(got[i].mColumn, c.mGlyphs[i].mColumn);
            EXPECT_EQ(got[i].mLine, c.mGlyphs[i].mLine);
            EXPECT_EQ(got[i].mPage, c.mGlyphs[i].mPage);
        }
        const Handler::TTextExtent e = h.MeasureText(c.mText, c.mTab);
        EXPECT_EQ(e.mColumns, c.mExtent.mColumns);
        EXPECT_EQ(e.mLines, c.mExtent.mLines);
        EXPECT_EQ(e.mBytes, c.mExtent.mBytes);
    }
    // A null text is an empty one.
    EXPECT_TRUE(Lay(h, nullptr, Handler::tabFourCells).empty());
    const Handler::TTextExtent none = h.MeasureText(nullptr, Handler::tabStopsOfEight);
    EXPECT_EQ(none.mColumns, 0u);
    EXPECT_EQ(none.mLines, 1u);
    EXPECT_EQ(none.mBytes, 0u);

    // The texture rectangle of a glyph: its cell on the page.
    Handler::TGlyphPlace a;
    ASSERT_TRUE(h.GetGlyph('A', 3, 1, a));
    EXPECT_EQ(a.mU, 0.5859375f);
    EXPECT_EQ(a.mV, 0.125f);
    EXPECT_EQ(a.mDU, 10.0f / 256.0f);
    EXPECT_EQ(a.mDV, 16.0f / 256.0f);
    EXPECT_EQ(a.mColumn, 3u);
    EXPECT_EQ(a.mLine, 1u);
}

} // namespace
