// The label menu: options read and translated, rendered into sprites, cells
// sized from the texts and backgrounds, and drawn in their colours.
#include "gui/widgets/CLabelMenu.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "gui/base/CContext.h"
#include "gui/base/CFont.h"
#include "gui/base/CTextGen.h"
#include "gui/base/CTextProvider.h"
#include "gui/base/CCanvas.h"
#include "gui/game/GameDataManager.h"
#include "gui/game/Translate.h"
#include "gui/guiGID.h"
#include "gui/widgets/CPicture.h"
#include "gui/widgets/TextKeys.h"
#include "gui/widgets/WidgetValues.h"
#include "res/CResLock.h"
#include "vyn/strings/UTF8.h"

namespace qor::gui {

CControl* CreateLabelMenu() { return new (std::nothrow) CLabelMenu; }

// ---- Options --------------------------------------------------------------------------------

int CLabelMenu::COption::GetHeight() const
{
    return mSprite.mTexture.IsEmpty() ? 0 : static_cast<int>(mSprite.mHeight);
}

int CLabelMenu::COption::GetWidth() const { return mSprite.mTexture.IsEmpty() ? 0 : static_cast<int>(mSprite.mWidth); }

gfxGuiSpriteDesc CLabelMenu::COption::GetSprite() const
{
    return mSprite.mTexture.IsEmpty() ? gfxGuiSpriteDesc() : mSprite;
}

// ---- The menu -------------------------------------------------------------------------------

CLabelMenu::~CLabelMenu()
{
    // The menu owns both pictures; either may be null, which delete accepts.
    delete mBackground;
    delete mSelectedBackground;
}

void CLabelMenu::RegisterProperties()
{
    CMenuBase::RegisterProperties();
    RegisterProperty(ePropFont, gid_font, 0.0f);
    RegisterProperty(ePropAlign, gid_align, StrId(gid_left));
    RegisterProperty(ePropVAlign, gid_valign, StrId(gid_top));
    RegisterProperty(ePropEffect, gid_effect, StrId(gid_none));
    RegisterProperty(ePropTextColor, gid_textcolor, gal::TColor(0, 0, 0, 1));
    RegisterProperty(ePropSelectedTextColor, gid_selectedtextcolor, gal::TColor(1, 0, 0, 1));
    RegisterProperty(ePropUpperCase, gid_uppercase, false);
    RegisterProperty(ePropScaleBackground, gid_scale_background, false);
}

void CLabelMenu::Init(const res::CResLock& resource, CContext* context, CGameDataManager* gameDataManager)
{
    CMenuBase::Init(resource, context, gameDataManager);
    const bool dict = resource.GetType() == res::eDict;
    delete mBackground;
    delete mSelectedBackground;
    mBackground = dict ? CreateOwnedPicture(*this, resource(gid_backgroundimage), resFileId(), false) : nullptr;
    mSelectedBackground =
        dict ? CreateOwnedPicture(*this, resource(gid_selectedbackgroundimage), resFileId(), false) : nullptr;
    // Comes last because CreateSprite takes its box from GetOptionSize, which reads the
    // background's size.
    RecreateSprites();
}

// Looked up on each call and not kept. The result is null without a game data manager or when the
// provider is not a CTranslate, and dynamic_cast passes a null provider through, so callers have
// to test it.
CTranslate* CLabelMenu::GetTranslator() const
{
    IGameDataProvider* provider = mGameDataManager ? mGameDataManager->FindProvider(gid_translate) : nullptr;
    return dynamic_cast<CTranslate*>(provider);
}

// Appends, so an option's place in mOptions is the order of the calls; the index passed in is not
// used. An option is either a bare text or an array of text and action.
void CLabelMenu::LoadOption(std::uint32_t, const res::CResLock& option)
{
    if (mOptions.size() == 0) (void)mOptions.reserve(GetOptionCount());
    COption loaded;
    if (option.GetType() != res::eArray) {
        loaded = LoadText(option);
    } else {
        // [ text action ]: an empty list gives an empty option; a missing
        // action, or one that is not an id, an empty action.
        if (option.GetCount() > 0) loaded = LoadText(option.ArrayVal(0));
        if (option.GetCount() > 1 && option.ArrayVal(1).GetType() == res::eId)
            loaded.mAction = option.ArrayVal(1).AsStrId(StrId());
    }
    // Without memory the option is lost, and the count follows what exists.
    (void)mOptions.push_back(loaded);
}

// mKey decides what a change of language does: RecreateSprites translates an option with a key
// anew and leaves the text of one without a key as it is. Ids get a key whenever there is a
// translator, strings only when a translation was found, other values never.
CLabelMenu::COption CLabelMenu::LoadText(const res::CResLock& value) const
{
    COption option;
    CTranslate* tr = GetTranslator();
    switch (value.GetType()) {
    case res::eId: {
        const StrId id = value.AsStrId(StrId());
        if (tr) {
            option.mText = TextId(tr->Translate(id));
            option.mKey = id;
        } else {
            option.mText = TextId(id.c_str());
        }
        break;
    }
    case res::eString: {
        const char* text = value.AsChar("");
        // The untranslated text goes in first, as the fallback for a missing or empty translation.
        option.mText = TextId(text);
        if (tr) {
            const char* translated = tr->Translate(text);
            if (translated && *translated) {
                option.mText = TextId(translated);
                option.mKey = StrId(text);
            }
        }
        break;
    }
    case res::eUnsigned:
    case res::eInt:
    case res::eFloat: {
        // A number shows as its digits.
        char digits[32];
        // %g keeps six significant digits: 2.50 shows as 2.5 and 1234567.0 as 1.23457e+06. The
        // longest result of the three formats fits well within the 32 bytes.
        if (value.GetType() == res::eUnsigned)
            std::snprintf(digits, sizeof(digits), "%u", value.AsUnsigned(0));
        else if (value.GetType() == res::eInt)
            std::snprintf(digits, sizeof(digits), "%d", value.AsInt(0));
        else
            std::snprintf(digits, sizeof(digits), "%g", static_cast<double>(value.AsFloat(0.0f)));
        option.mText = TextId(digits);
        break;
    }
    default:
        if (value.GetType() != res::eNull) option.mText = TextId(value.AsChar(""));
        break;
    }
    return option;
}

// Translates and renders the options again: from Init, from Redraw on a new size and from OnTick
// on a new language. Size and language are recorded at the end, which keeps those two checks from
// firing again until the next change.
void CLabelMenu::RecreateSprites()
{
    CTranslate* tr = GetTranslator();
    const unsigned font = widgetvalues::FontSlot(GetPropertyTReal(ePropFont));
    const bool upper = GetPropertyBool(ePropUpperCase);
    for (std::uint32_t i = 0; i < mOptions.size(); ++i) {
        COption& option = mOptions[i];
        if (tr && !option.mKey.IsEmpty()) option.mText = TextId(tr->Translate(option.mKey));
        option.mSprite = CreateSprite(option.GetText(), font, upper, &option.mTextSize);
    }
    mLastSize = GetSize();
    mLastLanguage = tr ? tr->GetCurrentLanguage() : -1;
}

// Lays the text out in a box of one cell and turns it into a texture. Without a provider or a text
// it returns an empty sprite and leaves textSize untouched. Colour plays no part here:
// RenderOption passes it when drawing, so a new colour needs no new sprite.
gfxGuiSpriteDesc CLabelMenu::CreateSprite(const char* text, unsigned font, bool upperCase, GVec2<float>* textSize)
{
    CTextProvider* provider = mContext ? mContext->mTextProvider : nullptr;
    if (!provider || !text) return gfxGuiSpriteDesc();
    provider->SetFont(font);
    const ETextAlignment alignment = StrIdToTextAlignment(GetPropertyStrId(ePropAlign));
    const ETextEffect effect = StrIdToTextEffect(GetPropertyStrId(ePropEffect));

    const auto* utf8 = reinterpret_cast<const unsigned char*>(text);
    // Texts may be bound game data of any length: one longer than the fixed
    // buffer is upper-cased into a buffer of its own size (the upper-cased
    // form is never longer than the source).
    unsigned char fixed[1024];
    // Both buffers are declared outside the block below because utf8 may still point into one of
    // them when the generator is created.
    dtl::vector<unsigned char> large;
    if (upperCase) {
        const std::size_t needed = std::strlen(text) + 1;
        unsigned char* target = fixed;
        // A text of up to 1023 bytes fits the fixed buffer with its zero. If the larger buffer
        // cannot be had, target is null and the text is rendered without upper-casing.
        if (needed > sizeof(fixed)) target = large.resize(static_cast<std::uint32_t>(needed)) ? large.data() : nullptr;
        if (target) {
            (void)vyn::UTF8ToUpper(utf8, target, target == fixed ? sizeof(fixed) : needed);
            utf8 = target;
        }
    }

    GVec2<float> box = GetOptionSize(0);
    const CFont* fontObject = provider->GetFontObject().get();
    const int fontHeight = fontObject ? fontObject->GetHeight() : 0;
    // A cell height of 0 would leave no room for the text, so the font's height stands in, with 2
    // more for an effect: a font of 20 then gives 22.
    if (box.y == 0.0f) box.y = static_cast<float>(fontHeight + (effect != eTextEffectNone ? 2 : 0));

    GVec2<int> laidOut(0, 0);
    galTexture texture;
    {
        CTextGen gen = provider->CreateTextGen(utf8, GVec2<int>(widgetvalues::Side(box.x), widgetvalues::Side(box.y)),
                                               alignment, effect, &laidOut, DoubleResolutionSprites(mContext));
        if (!gen.IsEmpty()) texture = gen.CreateTexture(mContext, false);
        // The generator's buffers go with it here, before the next option.
    }
    if (textSize) *textSize = GVec2<float>(static_cast<float>(laidOut.x), static_cast<float>(fontHeight));
    // The provider belongs to the context and not to this menu, so the font chosen above is not
    // left set on it.
    provider->SetFont(0);
    return gfxGuiSpriteDesc(texture);
}

int CLabelMenu::GetLabelHeight() const
{
    int height = 0;
    for (std::uint32_t i = 0; i < mOptions.size(); ++i)
        if (mOptions[i].GetTextHeight() > height) height = mOptions[i].GetTextHeight();
    // Only an unscaled background can raise the height: texts of 20 with a background of 32 give
    // 32. A scaled one is fitted to the cell in RenderOption, so counting it here would make the
    // cell's height depend on itself.
    if (mBackground && !GetPropertyBool(ePropScaleBackground)) {
        const int background = widgetvalues::Side(mBackground->GetVisibleSize().y);
        if (background > height) height = background;
    }
    return height;
}

// The index is ignored: the cells are all alike. In a row 600 wide with 3 options a cell gets 200;
// an unscaled background 240 wide raises that to 240, so the cells together take 720, more than
// the menu's width.
GVec2<float> CLabelMenu::GetOptionSize(std::uint32_t)
{
    float width = GetVisibleSize().x;
    const float height = static_cast<float>(GetLabelHeight());
    if (GetPropertyBool(ePropHorizontal)) {
        const std::uint32_t count = GetOptionCount();
        // A row without options has no cells to share the width out to.
        if (count > 0) width /= static_cast<float>(count);
        if (!GetPropertyBool(ePropScaleBackground)) {
            const float background =
                mBackground ? static_cast<float>(widgetvalues::Side(mBackground->GetVisibleSize().x)) : 0.0f;
            if (background > width) width = background;
        }
    }
    return GVec2<float>(width, height);
}

void CLabelMenu::RenderOption(std::uint32_t index, bool selected, CCanvas* canvas)
{
    if (!canvas) return;
    const gal::TColor colour = GetVisiblePropertyTColor(selected ? ePropSelectedTextColor : ePropTextColor);
    canvas->Clear();
    const GVec2<float> cell = GetOptionSize(index);
    CControl* background = mBackground;
    if (selected && mSelectedBackground) background = mSelectedBackground;
    if (background) {
        // The resize comes before the size is read, so the offsets below follow from the new size.
        // An unscaled background of 160 by 32 in a cell of 200 by 40 is drawn at 20, 4.
        if (GetPropertyBool(ePropScaleBackground)) background->SetSize(cell, true);
        const GVec2<float> size = background->GetSize();
        background->Draw(canvas, GVec2<float>((cell.x - size.x) * 0.5f, (cell.y - size.y) * 0.5f));
    }
    if (index >= mOptions.size()) return;
    const gfxGuiSpriteDesc& sprite = mOptions[index].mSprite;
    // The alignment's number counts halves of the free height: with a cell of 40 and a sprite of
    // 24, 0 puts the text at 0, 1 at 8 and 2 at 16, before the offset is added.
    const float valign = static_cast<float>(StrIdToVerticalAlignment(GetPropertyStrId(ePropVAlign)));
    canvas->SetBlendMode(eBlendAlpha);
    canvas->DrawSprite(GetVisiblePropertyTReal(ePropOffsetX),
                       GetVisiblePropertyTReal(ePropOffsetY) + (cell.y - sprite.mHeight) * 0.5f * valign, sprite,
                       colour, 0.0f);
    canvas->SetBlendMode(eBlendOpaque);
}

void CLabelMenu::Redraw(CCanvas* canvas)
{
    const GVec2<float> size = GetSize();
    // The texts are laid out for a cell whose width follows the menu's, so the sprites are renewed
    // before the base class draws.
    if (size.x != mLastSize.x || size.y != mLastSize.y) RecreateSprites();
    CMenuBase::Redraw(canvas);
}

void CLabelMenu::OnTick()
{
    CMenuBase::OnTick();
    CTranslate* tr = GetTranslator();
    if (tr && tr->GetCurrentLanguage() != mLastLanguage) {
        RecreateSprites();
        Update();
    }
}

CControl::StrId CLabelMenu::GetAction(std::uint32_t index)
{
    if (mOptions.size() == 0) return CMenuBase::GetAction(index);
    // An index past the end gets the last option's action: with 3 options, 7 gives the action of
    // option 2.
    return mOptions[index < mOptions.size() ? index : mOptions.size() - 1].mAction;
}

ILabelMenuOption* CLabelMenu::GetOption(std::uint32_t index)
{
    // The pointer goes straight into mOptions, so adding an option later may invalidate it.
    return index < mOptions.size() ? &mOptions[index] : nullptr;
}

} // namespace qor::gui
