/*
 * Builds the glyph textures that debug text is drawn from: one page for a built-in bitmap table,
 * or as many as the page plan asks for with a GUI font. Either Init fixes the font, stroke, cell
 * and page size, creates the pages and then draws them; a page's loader callback later enters the
 * same drawing path. Drawing lays out equal cells, records each code's texture corner and page,
 * and passes the finished texels on to be stroked and uploaded. Measuring a text needs none of
 * this, only the bytes and the tab rule.
 */
#include "gfx/gui/CGuiDebugObjText.h"

#include <cstring>

#include "DebugFontTables.h"
#include "gfx/gui/GuiTextRaster.h"
#include "dtl/any.h"
#include "dtl/stride_iterator.h"
#include "gal/OpenGL_ES/Texture.h"
#include "gal/RenderManager.h"
#include "gal/base/TextureBase.h"
#include "vyn/strings/HashString.h"

namespace qor::gfx {

namespace {

// Every value but font9By15 gets the 8 by 13 table, fontGUI too, so GeneratePages has to test
// mFont before this choice matters.
const textraster::TBitmapCharRec* BuiltInTable(CGuiTextHandler::EFont font)
{
    return font == CGuiTextHandler::font9By15 ? debugfont::gLetters9By15 : debugfont::gLetters8By13;
}

} // namespace

CGuiTextHandler::CGuiTextHandler()
{
    std::memset(static_cast<void*>(mCharUV), 0, sizeof mCharUV);
    std::memset(mCharTexture, 0, sizeof mCharTexture);
}

CGuiTextHandler::~CGuiTextHandler()
{
    // A page may outlive the handler (a shader parameter still holds it);
    // its loader must not call back into a handler that is gone.
    for (std::uint32_t i = 0; i < mPages.size(); ++i)
        if (mPages[i]) mPages[i]->SetLoader(gal::TResourceLoader(), dtl::any());
}

// An index past the last page gives null. The pointer is borrowed: the handler's own reference
// stays in mPages.
gal::CTextureBase* CGuiTextHandler::GetPage(std::uint32_t index) const
{
    return index < mPages.size() ? mPages[index].get() : nullptr;
}

// All pages or none: one failed creation drops those already made. Each loader holds this
// handler's address, so the handler must stay where it is while its pages live.
bool CGuiTextHandler::CreatePages(std::uint32_t count, gal::CRenderManager* manager)
{
    if (!mPages.resize(count)) return false;
    const vyn::HashString<vyn::CHStrMgrNS> name("CGuiTextHandler::InitText");
    for (std::uint32_t i = 0; i < count; ++i) {
        gal::CTextureBase* page = manager->CreateTexture(
            name, gal::TResourceLoader(this, &CGuiTextHandler::_GenerateTextureCallback), dtl::any(), false);
        if (!page) {
            mPages.clear();
            return false;
        }
        mPages[i] = dtl::CRefPtr<gal::CTextureBase>(page);
    }
    return true;
}

bool CGuiTextHandler::Init(EFont font, const GVec4<float>& strokeColour, EStroke stroke, gal::CRenderManager* manager)
{
    if (!manager || mInitialized || !mPages.empty()) return false;
    // A null mFont is what sends GeneratePages down the built-in path.
    mFont = dtl::CRefPtrConst<IGuiTextFont>();
    mFontType = font == font9By15 ? font9By15 : font8By13;
    mStroke = stroke;
    mStrokeColor = strokeColour;
    mTextureSize = GVec2<std::uint32_t>(256, 256);
    mCharSize = textraster::BuiltInCellSize(BuiltInTable(mFontType));
    // Set before any page exists because GeneratePages refuses to run without it. It stays set if
    // a later step fails, and both Init overloads then refuse another attempt.
    mInitialized = true;
    if (!CreatePages(1, manager)) return false;
    return _GenerateTextures();
}

bool CGuiTextHandler::Init(const dtl::CRefPtrConst<IGuiTextFont>& font, const GVec4<float>& strokeColour,
                           EStroke stroke, gal::CRenderManager* manager)
{
    if (!manager || !font || mInitialized || !mPages.empty()) return false;
    const int maxWidth = font->GetMaxWidth(), maxHeight = font->GetMaxHeight();
    // Tested before any member changes, so a font refused for its size leaves the handler open to
    // another Init. The limit is cast to int so that a negative size compares as negative and ends
    // up as a one-texel cell below.
    if (maxWidth > int(textraster::kMaxGuiCell) || maxHeight > int(textraster::kMaxGuiCell)) return false;
    mFont = font;
    mFontType = fontGUI;
    mStroke = stroke;
    mStrokeColor = strokeColour;
    mInitialized = true;
    // A font without any area still gets cells to lay out, one texel each.
    mCharSize = GVec2<std::uint32_t>(maxWidth > 0 ? std::uint32_t(maxWidth) : 1u,
                                     maxHeight > 0 ? std::uint32_t(maxHeight) : 1u);
    std::uint32_t side = 0, pages = 0;
    textraster::PlanGuiPages(mCharSize, side, pages);
    mTextureSize = GVec2<std::uint32_t>(side, side);
    if (!CreatePages(pages, manager)) return false;
    return _GenerateTextures();
}

// The widest line sets mColumns, not the last one, and breaks count in mBytes: "ab", a break and
// "cde" give 3 columns, 2 lines and 6 bytes. A break at the end still opens a line. Null measures
// like an empty text.
CGuiTextHandler::TTextExtent CGuiTextHandler::MeasureText(const char* text, ETab tab) const
{
    TTextExtent extent{0, 1, 0};
    if (!text) return extent;
    std::uint32_t column = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        ++extent.mBytes;
        if (IsBreak(*p)) {
            column = 0;
            ++extent.mLines;
            continue;
        }
        column = *p == 9 ? TabColumn(column, tab) : column + 1;
        if (column > extent.mColumns) extent.mColumns = column;
    }
    return extent;
}

bool CGuiTextHandler::_GenerateTextureCallback(gal::CResource* resource, const dtl::any&)
{
    // The manager calls this once for every page it reloads: rebuilding only
    // the page asked for gives the same pages as rebuilding them all each time.
    for (std::uint32_t p = 0; p < mPages.size(); ++p)
        if (resource && mPages[p].get() == resource) return GeneratePages(p);
    // Reached for a null resource or one that matches no page.
    return GeneratePages(kAllPages);
}

bool CGuiTextHandler::_GenerateTextures() { return GeneratePages(kAllPages); }

// Takes a page index or kAllPages; the built-in path has a single page and ignores it. Fails until
// an Init has set the sizes and created pages.
bool CGuiTextHandler::GeneratePages(std::uint32_t only)
{
    if (!mInitialized || mPages.empty() || mTextureSize.x == 0) return false;
    dtl::svector<std::uint32_t> texels;
    dtl::svector<std::uint8_t> mask;
    if (!texels.resize(mTextureSize.x * mTextureSize.y, 0u)) return false;
    return mFont ? GenerateGui(texels, mask, only) : GenerateBuiltIn(texels, mask);
}

bool CGuiTextHandler::GenerateBuiltIn(dtl::svector<std::uint32_t>& texels, dtl::svector<std::uint8_t>& mask)
{
    const textraster::TBitmapCharRec* table = BuiltInTable(mFontType);
    const int minOriginY = textraster::BuiltInMinOriginY(table);
    textraster::TCellLayout cells;
    if (!textraster::LayoutCells(mCharSize, mTextureSize.x, 1, cells)) return false;
    for (std::uint32_t k = 0; k < textraster::kCodes; ++k) {
        // The cell's corner as a fraction of the page: x = 64 on a page 256 wide gives 0.25.
        mCharUV[k] =
            GVec2<float>(float(cells.mX[k]) / float(mTextureSize.x), float(cells.mY[k]) / float(mTextureSize.y));
        mCharTexture[k] = 0;
        // Such a code keeps its cell and coordinates but stays blank, and table[k] is not read for
        // it.
        if (textraster::IsOutsideBuiltInTable(k)) continue;
        textraster::DrawBitmapGlyph(texels.data(), mTextureSize.x, cells.mX[k], cells.mY[k], mCharSize, table[k],
                                    minOriginY);
    }
    return FinishPage(0, texels, mask);
}

bool CGuiTextHandler::GenerateGui(dtl::svector<std::uint32_t>& texels, dtl::svector<std::uint8_t>& mask,
                                  std::uint32_t only)
{
    textraster::TCellLayout cells;
    if (!textraster::LayoutCells(mCharSize, mTextureSize.x, mPages.size(), cells)) return false;
    dtl::svector<std::uint32_t> scratch;
    if (!scratch.resize(mCharSize.x * mCharSize.y, 0u)) return false;
    for (std::uint32_t k = 0; k < textraster::kCodes; ++k) {
        // Rewritten for every code even when one page is redrawn. The layout depends only on cell
        // size, page side and page count, so the values come out the same.
        mCharUV[k] =
            GVec2<float>(float(cells.mX[k]) / float(mTextureSize.x), float(cells.mY[k]) / float(mTextureSize.y));
        mCharTexture[k] = cells.mPage[k];
    }
    bool uploaded = true;
    // Pages past the last code's hold no cell and stay empty.
    for (std::uint32_t page = 0; page < cells.mPagesUsed; ++page) {
        if (only != kAllPages && only != page) continue;
        // One buffer serves all pages in turn; without clearing it, the previous page's glyphs
        // would remain in this one.
        std::memset(texels.data(), 0, std::size_t(texels.size()) * sizeof(std::uint32_t));
        textraster::DrawGuiPage(*mFont, cells, mCharSize, mTextureSize.x, page, texels.data(), scratch.data());
        // FinishPage stands left of the && so that it still runs after an earlier page has failed;
        // one failure makes the whole result false.
        uploaded = FinishPage(page, texels, mask) && uploaded;
    }
    return uploaded;
}

// Strokes the texels in place, so they must hold a freshly drawn page: a second call on the same
// buffer would stroke the stroke.
bool CGuiTextHandler::FinishPage(std::uint32_t page, dtl::svector<std::uint32_t>& texels,
                                 dtl::svector<std::uint8_t>& mask)
{
    if (page >= mPages.size() || !mPages[page]) return false;
    if (!textraster::StrokePage(texels.data(), mTextureSize.x, mCharSize.x, mStroke,
                                textraster::PackStroke(mStrokeColor), mask))
        return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(texels.data());
    // Four bytes per texel: a 256 by 256 page spans 262144 bytes.
    const dtl::TBaseStrideIterator data(dtl::TypeId<std::uint32_t>(), bytes,
                                        bytes + std::size_t(texels.size()) * sizeof(std::uint32_t), 4, 4);
    return mPages[page]->Init2D(mTextureSize.x, mTextureSize.y, 1, vyn::HashString<vyn::CHStrMgrNS>("R8G8B8A8"),
                                gal::EFilterType(0), gal::EFilterType(0), gal::EWrapType(0), gal::EWrapType(0), &data);
}

} // namespace qor::gfx
