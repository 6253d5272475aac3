#pragma once
// The GUI's current text style and the factory of text generators: font
// manager, font number, text colour and outline colour. The style persists:
// a caller that changes it changes it for everyone after.

#include <cstdint>

#include "dtl/refcount.h"
#include "gal/base/Color.h"
#include "gui/base/CFont.h"
#include "gui/base/CTextGen.h"
#include "numeric/vector.h"

namespace qor::gui {

class CFontManager;

class CTextProvider {
public:
    CTextProvider() = default;
    ~CTextProvider();
    CTextProvider(const CTextProvider&) = delete;
    CTextProvider& operator=(const CTextProvider&) = delete;

    void SetFontManager(CFontManager* fontManager) { mFontManager = fontManager; }
    CFontManager* GetFontManager() const { return mFontManager; }
    void Done() { mFontManager = nullptr; }

    // The font number becomes `number`; the font object follows only when
    // the font manager has a slot of that number.
    void SetFont(std::uint32_t number);
    std::uint32_t GetFont() const { return mFont; }
    const dtl::CRefPtr<CFont>& GetFontObject() const { return mFontObject; }

    // Outline colour = R + G * 256 + B * 65536 with each channel truncated
    // from channel * 255 (channels clamped to 0..1); alpha is ignored.
    void SetStrokeColor(const gal::TColor& colour);
    std::uint32_t GetStrokeColor() const { return mOutlineColour; }

    // A generator of the current style initialised with the text, rendering
    // at twice the size when doubleResolution is set; an empty generator
    // (and `size` untouched) when its Init fails. `laid` (when given, a
    // fresh CText) receives the text's layout.
    CTextGen CreateTextGen(const unsigned char* utf8, GVec2<int> box, ETextAlignment alignment, ETextEffect effect,
                           GVec2<int>* size, bool doubleResolution, CText* laid = nullptr) const;

    // The text colour; callers set it directly.
    gal::TColor mColor{1, 1, 1, 1};

private:
    CFontManager* mFontManager = nullptr;
    std::uint32_t mFont = 0;
    dtl::CRefPtr<CFont> mFontObject;
    std::uint32_t mOutlineColour = 0;
};

} // namespace qor::gui
