#include "gfx/gui/CGuiDebugObjText.h"

#include <cstring>

#include "DebugFontTables.h"
#include "GuiTextRaster.h"
#include "dtl/any.h"
#include "dtl/stride_iterator.h"
#include "gal/OpenGL_ES/Texture.h"
#include "gal/RenderManager.h"
#include "gal/base/TextureBase.h"
#include "vyn/strings/HashString.h"

namespace qor::gfx {

namespace {

using namespace textraster;

const TBitmapCharRec* BuiltInTable(CGuiTextHandler::EFont font)
{
    return font == CGuiTextHandler::font9By15 ? debugfont::gLetters9By15 : debugfont::gLetters8By13;
}

} // namespace

CGuiTextHandler::CGuiTextHandler()
{
    std::memset(static_cast<void*>(mCharUV), 0, sizeof mCharUV);
    std::memset(mCharTexture, 0, sizeof mCharTexture);
}

CGuiTextHandler::~CGuiTextHandler() = default;

gal::CTextureBase* CGuiTextHandler::GetPage(std::uint32_t index) const
{
    return index < mPages.size() ? mPages[index].get() : nullptr;
}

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
    mFont = dtl::CRefPtrConst<IGuiTextFont>();
    mFontType = font == font9By15 ? font9By15 : font8By13;
    mStroke = stroke;
    mStrokeColor = strokeColour;
    mTextureSize = GVec2<std::uint32_t>(256, 256);
    mInitialized = true;
    if (!CreatePages(1, manager)) return false;
    mCharSize = BuiltInCellSize(BuiltInTable(mFontType));
    return _GenerateTextures();
}

bool CGuiTextHandler::Init(const dtl::CRefPtrConst<IGuiTextFont>& font, const GVec4<float>& strokeColour,
                           EStroke stroke, gal::CRenderManager* manager)
{
    if (!manager || !font || mInitialized || !mPages.empty()) return false;
    const int maxWidth = font->GetMaxWidth(), maxHeight = font->GetMaxHeight();
    if (maxWidth > int(kMaxGuiCell) || maxHeight > int(kMaxGuiCell)) return false;
    mFont = font;
    mFontType = fontGUI;
    mStroke = stroke;
    mStrokeColor = strokeColour;
    mInitialized = true;
    // A font without any area still gets cells to lay out, one texel each.
    mCharSize = GVec2<std::uint32_t>(maxWidth > 0 ? std::uint32_t(maxWidth) : 1u,
                                     maxHeight > 0 ? std::uint32_t(maxHeight) : 1u);
    std::uint32_t side = 0, pages = 0;
    PlanGuiPages(mCharSize, side, pages);
    mTextureSize = GVec2<std::uint32_t>(side, side);
    if (!CreatePages(pages, manager)) return false;
    return _GenerateTextures();
}

bool CGuiTextHandler::GetGlyph(unsigned char code, std::uint32_t column, std::uint32_t line, TGlyphPlace& out) const
{
    if (!mInitialized || mCharTexture[code] >= mPages.size()) return false;
    out.mCode = code;
    out.mColumn = column;
    out.mLine = line;
    out.mU = mCharUV[code].x;
    out.mV = mCharUV[code].y;
    out.mDU = float(mCharSize.x) / float(mTextureSize.x);
    out.mDV = float(mCharSize.y) / float(mTextureSize.y);
    out.mPage = mCharTexture[code];
    return true;
}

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
    return GeneratePages(kAllPages);
}

bool CGuiTextHandler::_GenerateTextures() { return GeneratePages(kAllPages); }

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
    const TBitmapCharRec* table = BuiltInTable(mFontType);
    const int minOriginY = BuiltInMinOriginY(table);
    TCellLayout cells;
    if (!LayoutCells(mCharSize, mTextureSize.x, 1, cells)) return false;
    for (std::uint32_t k = 0; k < kCodes; ++k) {
        mCharUV[k] =
            GVec2<float>(float(cells.mX[k]) / float(mTextureSize.x), float(cells.mY[k]) / float(mTextureSize.y));
        mCharTexture[k] = 0;
        if (IsOutsideBuiltInTable(k)) continue;
        DrawBitmapGlyph(texels.data(), mTextureSize.x, cells.mX[k], cells.mY[k], mCharSize, table[k], minOriginY);
    }
    return FinishPage(0, texels, mask);
}

bool CGuiTextHandler::GenerateGui(dtl::svector<std::uint32_t>& texels, dtl::svector<std::uint8_t>& mask,
                                  std::uint32_t only)
{
    TCellLayout cells;
    if (!LayoutCells(mCharSize, mTextureSize.x, mPages.size(), cells)) return false;
    dtl::svector<std::uint32_t> scratch;
    if (!scratch.resize(mCharSize.x * mCharSize.y, 0u)) return false;
    const IGuiTextFont& font = *mFont;
    std::uint32_t page = 0;
    bool uploaded = true;
    for (std::uint32_t k = 0; k < kCodes; ++k) {
        if (cells.mPage[k] != page) {
            if (only == kAllPages || only == page) uploaded = FinishPage(page, texels, mask) && uploaded;
            std::memset(texels.data(), 0, std::size_t(texels.size()) * sizeof(std::uint32_t));
            page = cells.mPage[k];
        }
        mCharUV[k] =
            GVec2<float>(float(cells.mX[k]) / float(mTextureSize.x), float(cells.mY[k]) / float(mTextureSize.y));
        mCharTexture[k] = page;
        if (only != kAllPages && only != page) continue;
        const unsigned char text[2] = {static_cast<unsigned char>(k), 0};
        if (!font.IsValidChar(text)) continue;
        const int width = font.GetCharWidth(text), height = font.GetCharHeight(text);
        // A glyph larger than the font's own largest one would not fit the
        // scratch box its pixels are written into: it is left out.
        if (width <= 0 || height <= 0 || width > int(mCharSize.x) || height > int(mCharSize.y)) continue;
        std::memset(scratch.data(), 0, std::size_t(scratch.size()) * sizeof(std::uint32_t));
        font.GetCharData(text, scratch.data(), mCharSize.x, 0xFFFFFFFFu);
        CopyGuiGlyph(texels.data(), mTextureSize.x, cells.mX[k], cells.mY[k], mCharSize, scratch.data(), width, height,
                     font.GetCharOffsetX(text), font.GetCharOffsetY(text));
    }
    if (only == kAllPages || only == page) uploaded = FinishPage(page, texels, mask) && uploaded;
    // Pages past the last code's hold no cell and stay empty.
    return uploaded;
}

bool CGuiTextHandler::FinishPage(std::uint32_t page, dtl::svector<std::uint32_t>& texels,
                                 dtl::svector<std::uint8_t>& mask)
{
    if (page >= mPages.size() || !mPages[page]) return false;
    if (!StrokePage(texels.data(), mTextureSize.x, mCharSize.x, mStroke, PackStroke(mStrokeColor), mask)) return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(texels.data());
    const dtl::TBaseStrideIterator data(dtl::TypeId<std::uint32_t>(), bytes,
                                        bytes + std::size_t(texels.size()) * sizeof(std::uint32_t), 4, 4);
    return mPages[page]->Init2D(mTextureSize.x, mTextureSize.y, 1, vyn::HashString<vyn::CHStrMgrNS>("R8G8B8A8"),
                                gal::EFilterType(0), gal::EFilterType(0), gal::EWrapType(0), gal::EWrapType(0), &data);
}

} // namespace qor::gfx
