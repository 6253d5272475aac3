// The text style and the generators made from it.
#include "gui/base/CTextProvider.h"

#include "gui/base/CFontManager.h"

namespace qor::gui {

namespace {

std::uint32_t Channel(float v)
{
    if (!(v > 0.0f))
        return 0;
    return v >= 1.0f ? 255u : static_cast<std::uint32_t>(v * 255.0f);
}

} // namespace

CTextProvider::~CTextProvider()
{
    mFontManager = nullptr;
    mFontObject.reset();
}

void CTextProvider::SetFont(std::uint32_t number)
{
    mFont = number;
    if (!mFontManager)
        return;
    if (const CFontManager::TFontPair* pair = mFontManager->FindFontPair(number))
        mFontObject = pair->font;
}

void CTextProvider::SetStrokeColor(const gal::TColor& colour)
{
    mOutlineColour = Channel(colour.b) * 65536u + Channel(colour.g) * 256u + Channel(colour.r);
}

CTextGen CTextProvider::CreateTextGen(const unsigned char* utf8, GVec2<int> box, ETextAlignment alignment,
                                      ETextEffect effect, GVec2<int>* size, bool doubleResolution) const
{
    CTextGen gen(mFontManager, mFont, mColor, mOutlineColour, doubleResolution);
    if (gen.Init(utf8, box, alignment, effect, size))
        return gen;
    return CTextGen();
}

} // namespace qor::gui
