#pragma once
// What the debug text handler asks of a GUI font: the per-character metrics
// and pixels of a bitmap font, the GUI's `gui::CFont` among them. The GUI
// library sits above the graphics library, so the handler cannot name its
// font class; `CGuiTextFontOf<gui::CFont>` (instantiated by whoever holds
// both) adapts one to this interface.
//
// Every character argument is a pointer to a UTF-8 character; the handler
// passes the two bytes (code, 0). GetCharData writes the glyph's pixels from
// its top row down, `stride` values per row: a covered pixel gets `colour`
// with its coverage level in the alpha byte, an uncovered one is left as it
// was. The handler never asks for the pixels of a glyph wider or taller than
// GetMaxWidth by GetMaxHeight, so an implementation may write that box and
// no more.

#include <cstdint>

#include "dtl/refcount.h"

namespace qor::gfx {

class IGuiTextFont : public dtl::CRefCount {
public:
    ~IGuiTextFont() override = default;

    virtual bool IsValidChar(const unsigned char* utf8) const = 0;
    virtual int GetCharWidth(const unsigned char* utf8) const = 0;
    virtual int GetCharHeight(const unsigned char* utf8) const = 0;
    virtual int GetCharOffsetX(const unsigned char* utf8) const = 0;
    virtual int GetCharOffsetY(const unsigned char* utf8) const = 0;
    virtual void GetCharData(const unsigned char* utf8, std::uint32_t* out, std::uint32_t stride,
                             std::uint32_t colour) const = 0;
    virtual int GetMaxWidth() const = 0;
    virtual int GetMaxHeight() const = 0;
};

// Holds one reference on a font of any class with the operations above and
// forwards to it. Make it with dtl::NewRefCounted.
template <class TFont> class CGuiTextFontOf final : public IGuiTextFont {
public:
    explicit CGuiTextFontOf(const dtl::CRefPtrConst<TFont>& font) : mFont(font) {}

    bool IsValidChar(const unsigned char* utf8) const override { return mFont && mFont->IsValidChar(utf8); }
    int GetCharWidth(const unsigned char* utf8) const override { return mFont ? mFont->GetCharWidth(utf8) : 0; }
    int GetCharHeight(const unsigned char* utf8) const override { return mFont ? mFont->GetCharHeight(utf8) : 0; }
    int GetCharOffsetX(const unsigned char* utf8) const override { return mFont ? mFont->GetCharOffsetX(utf8) : 0; }
    int GetCharOffsetY(const unsigned char* utf8) const override { return mFont ? mFont->GetCharOffsetY(utf8) : 0; }
    void GetCharData(const unsigned char* utf8, std::uint32_t* out, std::uint32_t stride,
                     std::uint32_t colour) const override
    {
        if (mFont) mFont->GetCharData(utf8, out, stride, colour);
    }
    int GetMaxWidth() const override { return mFont ? mFont->GetMaxWidth() : 0; }
    int GetMaxHeight() const override { return mFont ? mFont->GetMaxHeight() : 0; }

private:
    dtl::CRefPtrConst<TFont> mFont;
};

} // namespace qor::gfx
