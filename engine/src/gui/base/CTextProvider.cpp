// The text style and the generators made from it.
#include "gui/base/CTextProvider.h"

#include "gui/base/BaseMath.h"
#include "gui/base/CFontManager.h"

namespace qor::gui {

// Holds a text style and makes generators that carry its font, colours and font manager.
CTextProvider::~CTextProvider()
{
    mFontManager = nullptr;
    mFontObject.reset();
}

void CTextProvider::SetFont(std::uint32_t number)
{
    // The number is kept even if the manager is missing or does not know it; mFontObject then
    // stays as it was.
    mFont = number;
    if (!mFontManager) return;
    if (const CFontManager::TFontPair* pair = mFontManager->FindFontPair(number)) mFontObject = pair->font;
}

void CTextProvider::SetStrokeColor(const gal::TColor& colour)
{
    // Red goes into the lowest byte: channels 1, 2, 3 give 0x030201. Alpha is left out.
    mOutlineColour =
        basemath::Channel(colour.b) * 65536u + basemath::Channel(colour.g) * 256u + basemath::Channel(colour.r);
}

CTextGen CTextProvider::CreateTextGen(const unsigned char* utf8, GVec2<int> box, ETextAlignment alignment,
                                      ETextEffect effect, GVec2<int>* size, bool doubleResolution, CText* laid) const
{
    CTextGen gen(mFontManager, mFont, mColor, mOutlineColour, doubleResolution);
    // A failed Init yields a default generator.
    if (gen.Init(utf8, box, alignment, effect, size, laid)) return gen;
    return CTextGen();
}

} // namespace qor::gui
