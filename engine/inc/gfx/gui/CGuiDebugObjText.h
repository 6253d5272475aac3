#pragma once
// The debug text handler: the 256 character cells of one font rasterised
// once into square RGBA textures (the glyph pages) of the render manager,
// white glyph texels optionally outlined or shadowed in a stroke colour,
// and for every character code the texture coordinates of its cell and the
// page that holds it. The font is one of the two built-in fixed-width fonts
// (our own 8 by 13 and 9 by 15 designs) or a GUI font.
//
// One Init sets the handler up for good; a second one of either form
// returns false and changes nothing. Pages are rebuilt by the render
// manager through their loader after a lost graphics context, with the same
// layout, so texts already queued stay valid. Main thread only.
//
// Text layout: a text is read byte by byte up to its zero byte, a null text
// being an empty one. Bytes 13 and 10 each break the line (CR LF breaks
// twice); byte 9 is a tab; every other byte takes its cell (transparent
// when the font has no glyph for it) and advances one cell. ForEachGlyph
// hands the drawing code each glyph's place in cells and its texture
// rectangle; the drawing code scales cells to its own units.

#include <cstdint>

#include "dtl/refcount.h"
#include "dtl/vector.h"
#include "gfx/gui/GuiTextFont.h"
#include "numeric/vector.h"

namespace qor::dtl {
class any;
}

namespace qor::gal {
class CRenderManager;
class CResource;
class CTextureBase;
} // namespace qor::gal

namespace qor::gfx {

class CGuiTextHandler {
public:
    enum EFont : std::uint32_t { font8By13 = 0, font9By15 = 1, fontGUI = 2 };
    // Any other non-zero value acts as strokeShadow.
    enum EStroke : std::uint32_t { strokeNone = 0, strokeOutline = 1, strokeShadow = 2 };
    // How a tab moves the pen: a fixed four cells (screen texts), or to the
    // next multiple of eight columns (texts in the world and projected ones).
    enum ETab : std::uint32_t { tabFourCells = 0, tabStopsOfEight = 1 };

    // One glyph of a laid-out text: its byte, its place in cells from the
    // text's start (column from the line's start, line from the first), and
    // the texture rectangle of its cell: (u, v) is the cell's bottom-left
    // corner, (u, v + dv) its top-left, on page mPage.
    struct TGlyphPlace {
        std::uint32_t mCode;
        std::uint32_t mColumn;
        std::uint32_t mLine;
        float mU, mV, mDU, mDV;
        std::uint32_t mPage;
    };

    // What a text takes: its widest line in columns, its line count (1 for
    // an empty text) and its length in bytes.
    struct TTextExtent {
        std::uint32_t mColumns;
        std::uint32_t mLines;
        std::uint32_t mBytes;
    };

    CGuiTextHandler();
    // Releases the font and the pages; a page still held elsewhere keeps no
    // loader that reaches back to this handler.
    ~CGuiTextHandler();
    CGuiTextHandler(const CGuiTextHandler&) = delete;
    CGuiTextHandler& operator=(const CGuiTextHandler&) = delete;

    // Built-in font on one page of 256 x 256: 9 by 15 for font 1, 8 by 13 for
    // any other value. The stroke colour's red, green and blue are byte
    // values 0 to 255 (clamped when packed); its fourth component is kept and
    // not used. False, changing nothing, with a null manager or when already
    // initialised; false too (the handler then initialised but without pages)
    // when the manager cannot make the page.
    [[nodiscard]] bool Init(EFont font, const GVec4<float>& strokeColour, EStroke stroke, gal::CRenderManager* manager);
    // A GUI font on pages sized to its largest glyph (cells of GetMaxWidth x
    // GetMaxHeight, at least 1 x 1). False, changing nothing, with a null
    // manager or font, when already initialised, or when the font's largest
    // glyph is over 256 pixels a side.
    [[nodiscard]] bool Init(const dtl::CRefPtrConst<IGuiTextFont>& font, const GVec4<float>& strokeColour,
                            EStroke stroke, gal::CRenderManager* manager);

    bool IsInitialized() const { return mInitialized; }
    // Cell width and height in texels (0 x 0 before Init).
    const GVec2<std::uint32_t>& GetCharSize() const { return mCharSize; }
    // Page width and height in texels (always equal; 0 x 0 before Init).
    const GVec2<std::uint32_t>& GetTextureSize() const { return mTextureSize; }
    EFont GetFontType() const { return mFontType; }
    EStroke GetStroke() const { return mStroke; }
    const GVec4<float>& GetStrokeColor() const { return mStrokeColor; }
    const dtl::CRefPtrConst<IGuiTextFont>& GetFont() const { return mFont; }

    std::uint32_t GetPageCount() const { return mPages.size(); }
    // Page `index`, or null for an index beyond the pages (texture indices
    // come with queued vertices; one that names no page draws nothing).
    gal::CTextureBase* GetPage(std::uint32_t index) const;
    // Texture coordinates of the first texel of the code's cell.
    const GVec2<float>& GetCharUV(unsigned char code) const { return mCharUV[code]; }
    // Index of the page that holds the code's cell.
    std::uint32_t GetCharTexture(unsigned char code) const { return mCharTexture[code]; }

    // The glyph of byte `code` at (column, line): false (nothing to draw)
    // before Init or when its page does not exist.
    // Inline: every glyph of every text drawn asks for its place.
    bool GetGlyph(unsigned char code, std::uint32_t column, std::uint32_t line, TGlyphPlace& out) const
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

    // Calls visit(const TGlyphPlace&) for each glyph of `text` (null: none)
    // in order. Line breaks and tabs move the pen and are not glyphs; a byte
    // whose page does not exist moves the pen and is not visited. Nothing
    // before Init.
    template <class TVisit> void ForEachGlyph(const char* text, ETab tab, TVisit&& visit) const;
    // The extent of `text` (null: an empty text), with the same pen moves.
    TTextExtent MeasureText(const char* text, ETab tab) const;

    // Lays out every cell, rasterises the glyphs, strokes and uploads every
    // page. False when the texels cannot be allocated or a page cannot be
    // uploaded (what uploaded before stays).
    [[nodiscard]] bool _GenerateTextures();
    // The loader of every page: rebuilds the page it is handed (all pages
    // when it is none of them); the layout comes out unchanged.
    bool _GenerateTextureCallback(gal::CResource* resource, const dtl::any& argument);

private:
    static bool IsBreak(unsigned char c) { return c == 10 || c == 13; }
    static std::uint32_t TabColumn(std::uint32_t column, ETab tab)
    {
        return tab == tabFourCells ? column + 4 : (column / 8 + 1) * 8;
    }
    bool CreatePages(std::uint32_t count, gal::CRenderManager* manager);
    static constexpr std::uint32_t kAllPages = 0xFFFFFFFFu;
    bool GeneratePages(std::uint32_t only);
    bool GenerateBuiltIn(dtl::svector<std::uint32_t>& texels, dtl::svector<std::uint8_t>& mask);
    bool GenerateGui(dtl::svector<std::uint32_t>& texels, dtl::svector<std::uint8_t>& mask, std::uint32_t only);
    bool FinishPage(std::uint32_t page, dtl::svector<std::uint32_t>& texels, dtl::svector<std::uint8_t>& mask);

    bool mInitialized = false;
    dtl::svector<dtl::CRefPtr<gal::CTextureBase>> mPages;
    GVec2<float> mCharUV[256];
    std::uint32_t mCharTexture[256];
    GVec2<std::uint32_t> mCharSize{0, 0};
    GVec2<std::uint32_t> mTextureSize{0, 0};
    dtl::CRefPtrConst<IGuiTextFont> mFont;
    EFont mFontType = font8By13;
    EStroke mStroke = strokeNone;
    GVec4<float> mStrokeColor{0.0f, 0.0f, 0.0f, 0.0f};
};

template <class TVisit> void CGuiTextHandler::ForEachGlyph(const char* text, ETab tab, TVisit&& visit) const
{
    if (!mInitialized || !text) return;
    std::uint32_t column = 0, line = 0;
    TGlyphPlace place;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        if (IsBreak(*p)) {
            column = 0;
            ++line;
        } else if (*p == 9) {
            column = TabColumn(column, tab);
        } else {
            if (GetGlyph(*p, column, line, place)) visit(static_cast<const TGlyphPlace&>(place));
            ++column;
        }
    }
}

} // namespace qor::gfx
