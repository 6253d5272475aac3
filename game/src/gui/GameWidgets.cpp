// The game widgets' registration and the helpers they share.
#include "gui/GameWidgets.h"

#include <algorithm>

#include "gui/CreditsView.h"
#include "gui/MultiPicture.h"
#include "gui/PictureFX.h"
#include "gui/SliderBar.h"
#include "gui/SliderChooser.h"
#include "gui/StaticRect.h"
#include "gui/StatsView.h"
#include "gui/TableView.h"
#include "gui/TextLabelFX.h"
#include "gui/TouchButton.h"
#include "gui/VrelEntryBox.h"
#include "gui/base/CAssetManager.h"
#include "gui/base/CContext.h"
#include "gui/base/CFontManager.h"
#include "gui/base/CText.h"
#include "gui/base/CTextProvider.h"
#include "gui/base/ControlFactory.h"
#include "gui/game/GameDataManager.h"
#include "gui/game/Settings.h"
#include "gui/guiGID.h"
#include "sal/display/CReferenceResolution.h"
#include "res/CResLock.h"
#include "sound/SoundManager.h"

namespace qor::gui {

// Ties the game's widget type names to their creators in a control factory and gives those widgets
// helpers for sounds, settings, safe number conversion, texts and pictures. TextSprite,
// MeasureText, LayoutText and PictureSprite ask the services' sprite source first and turn to the
// context's text provider or asset manager only when none is set. The provider's font and stroke
// colour are shared state: RenderText draws with whatever is selected, so TextSprite selects both
// before calling it and resets them afterwards. Absent services, providers or names lead to an
// empty or zero result.
bool RegisterGameWidgets(CControlFactory& factory, TGameWidgetServices* services)
{
    using HStrNS = CControlFactory::HStrNS;
    const struct {
        const char* type;
        CControlFactory::TBoundCreator creator;
    } types[] = {
        {"staticrect", CreateStaticRect},       {"touchbutton", CreateTouchButton},
        {"sliderchooser", CreateSliderChooser}, {"multipicture", CreateMultiPicture},
        {"sliderbar", CreateSliderBar},         {"tableview", CreateTableView},
        {"statsview", CreateStatsView},         {"creditsview", CreateCreditsView},
        {"labelfx", CreateTextLabelFX},         {"vrelentrybox", CreateVrelEntryBox},
        {"picturefx", CreatePictureFX},
    };
    bool all = true;
    // The call stands left of the && so that it still runs after an earlier failure; with the
    // operands swapped, one failed type would leave all later ones unregistered.
    for (const auto& t : types) all = factory.RegisterControl(HStrNS(t.type), t.creator, services) && all;
    return all;
}

namespace gamewidgets {

void PlaySound(const TGameWidgetServices* services, const StrId& name)
{
    if (name.IsEmpty() || !services || !services->mSound) return;
    services->mSound->PlaySound(name, 1.0f);
}

const char* SettingText(const TGameWidgetServices* services, const StrId& key)
{
    if (!services || !services->mSettings || key.IsEmpty()) return "";
    return services->mSettings->GetString(key);
}

float SettingReal(const TGameWidgetServices* services, const StrId& key)
{
    if (!services || !services->mSettings || key.IsEmpty()) return 0.0f;
    return services->mSettings->GetTReal(key);
}

unsigned ClampedIndex(float value, unsigned count)
{
    // Written as a negated comparison so that NaN also lands here. The range is settled before the
    // cast, because converting an out-of-range float to unsigned is undefined. With count 4, 2.9
    // gives 2, 4.0 gives 3 and -1 gives 0.
    if (count == 0 || !(value > 0.0f)) return 0;
    if (value >= static_cast<float>(count)) return count - 1;
    return static_cast<unsigned>(value);
}

int Side(float value)
{
    if (!(value > 0.0f)) return 0;
    // The bound is tested before the cast for the same reason as in ClampedIndex: 12.7 gives 12,
    // and 1e9 gives 65536.
    return value >= 65536.0f ? 65536 : static_cast<int>(value);
}

unsigned FontSlot(float value)
{
    if (!(value > 0.0f)) return 0;
    // Unlike Side, a value that is too large falls back to slot 0 instead of the bound, so a
    // nonsense number selects the default slot: 3.9 gives 3, 70000 gives 0.
    return value >= 65536.0f ? 0u : static_cast<unsigned>(value);
}

TextId TranslatedEntry(const CControl& control, const res::CResLock& entry)
{
    const res::EType type = entry.GetType();
    // Only strings and ids can serve as keys; the type is checked first so that other entries are
    // never looked up as an empty key.
    if (type != res::eString && type != res::eId) return TextId();
    const char* key = entry.AsChar("");
    return control._GetText(key);
}

gfxGuiSpriteDesc RenderText(CContext* context, const char* text, int width, int height, ETextAlignment alignment,
                            ETextEffect effect)
{
    CTextProvider* provider = context ? context->mTextProvider : nullptr;
    if (!provider || !text) return gfxGuiSpriteDesc();
    // The null argument is where MeasureText passes its size; here the size comes with the
    // finished sprite. The cast only changes the pointer type, the UTF-8 bytes stay as they are.
    const CTextGen gen =
        provider->CreateTextGen(reinterpret_cast<const unsigned char*>(text), GVec2<int>(width, height), alignment,
                                effect, nullptr, DoubleResolutionSprites(context));
    if (gen.IsEmpty()) return gfxGuiSpriteDesc();
    return gen.CreateSprite(context, false);
}

gfxGuiSpriteDesc AssetSprite(CContext* context, const StrId& name)
{
    // There is no services parameter, so this goes to the asset manager even when a sprite source
    // is set; PictureSprite is the variant that honours the source.
    if (name.IsEmpty() || !context || !context->mAssetManager) return gfxGuiSpriteDesc();
    return context->mAssetManager->GetSprite(resFileId(name.c_str()));
}

gfxGuiSpriteDesc TextSprite(const TGameWidgetServices* services, CContext* context, const char* text, unsigned font,
                            int width, int height, ETextAlignment alignment, ETextEffect effect,
                            const gal::TColor& stroke)
{
    if (!text) return gfxGuiSpriteDesc();
    if (services && services->mSprites)
        return services->mSprites->Text(text, font, width, height, alignment, effect, stroke);
    CTextProvider* provider = context ? context->mTextProvider : nullptr;
    if (!provider) return gfxGuiSpriteDesc();
    // Font and stroke must be selected before RenderText, which takes neither. Afterwards they
    // return to fixed values, font 0 and a fully clear stroke, not to what was selected before, so
    // a caller with its own selection has to make it again.
    provider->SetFont(font);
    provider->SetStrokeColor(stroke);
    gfxGuiSpriteDesc sprite = RenderText(context, text, width, height, alignment, effect);
    provider->SetStrokeColor(gal::TColor(0, 0, 0, 0));
    provider->SetFont(0);
    return sprite;
}

GVec2<float> MeasureText(const TGameWidgetServices* services, CContext* context, const char* text, unsigned font,
                         int width, int height, ETextAlignment alignment, CText* laid)
{
    if (!text) return GVec2<float>(0.0f, 0.0f);
    if (services && services->mSprites) {
        const gfxGuiSpriteDesc sprite =
            services->mSprites->Text(text, font, width, height, alignment, eTextEffectNone, gal::TColor(0, 0, 0, 0));
        // A sprite source has no separate measuring call, so the size of the sprite it returns is
        // the answer.
        return GVec2<float>(sprite.mWidth, sprite.mHeight);
    }
    CTextProvider* provider = context ? context->mTextProvider : nullptr;
    if (!provider) return GVec2<float>(0.0f, 0.0f);
    provider->SetFont(font);
    GVec2<int> size(0, 0);
    // The generator fills in the size while laying out the text; CreateSprite is not called, so no
    // sprite is made.
    const CTextGen gen =
        provider->CreateTextGen(reinterpret_cast<const unsigned char*>(text), GVec2<int>(width, height), alignment,
                                eTextEffectNone, &size, DoubleResolutionSprites(context), laid);
    // Reset ahead of the empty check, so that a failed layout also leaves font 0 selected.
    provider->SetFont(0);
    if (gen.IsEmpty()) return GVec2<float>(0.0f, 0.0f);
    return GVec2<float>(static_cast<float>(size.x), static_cast<float>(size.y));
}

bool LayoutText(const TGameWidgetServices* services, CContext* context, const char* text, unsigned font, int width,
                IWidgetSprites::TLayout& out)
{
    // Emptied before the first exit, so that a reused record keeps no lines of an earlier text
    // when this returns false.
    out = IWidgetSprites::TLayout();
    if (!text) return false;
    if (services && services->mSprites) return services->mSprites->Layout(text, font, width, out);
    CTextProvider* provider = context ? context->mTextProvider : nullptr;
    CFontManager* fonts = provider ? provider->GetFontManager() : nullptr;
    // The font is found by its slot and handed to the layout directly, so the provider's selected
    // font plays no part here.
    const CFontManager::TFontPair* pair = fonts ? fonts->FindFontPair(font) : nullptr;
    if (!pair || !pair->font) return false;
    // Laid out once, as a text generator of the provider's style lays it out
    // (its box doubled for double-resolution sprites, the size with the
    // margins, halved again), without the generator's measuring pass.
    const bool doubled = DoubleResolutionSprites(context);
    const GVec2<int> box(doubled ? 2 * width : width, doubled ? 2 * 99999 : 99999);
    CText laid;
    laid.Init(text, fonts, pair->font, provider->mColor, eTextEffectNone, eTextAlignCenter, box);
    const int height = std::min(box.y, laid.GetHeight() + 2 * laid.GetMargin());
    // Halving rounds up so that an odd height loses no row: 51 becomes 26.
    out.mHeight = doubled ? (height + 1) / 2 : height;
    // The layout may end in another font than it began with; the slot's own font serves only when
    // the layout reports none.
    const CFont* current = laid.GetCurrentFont() ? laid.GetCurrentFont().get() : pair->font.get();
    out.mLineHeight = current->GetHeight();
    const unsigned char* base = laid.GetText();
    out.mLines.reserve(laid.GetLines().size());
    for (const CText::TLineInfo& line : laid.GetLines()) {
        IWidgetSprites::TLayout::TLine& record = out.mLines.emplace_back();
        record.mTop = line.y;
        // Kept as an offset because the pointer leads into the local layout's text, which is gone
        // after the return.
        record.mStart = line.start ? line.start - base : -1;
        record.mColour = line.colour;
    }
    // The first line's record carries the default colour: the colour it
    // starts in is its first chunk's (a colour code at the very start).
    if (!out.mLines.empty() && !laid.GetChunks().empty()) out.mLines[0].mColour = laid.GetChunks()[0].colour;
    return true;
}

gfxGuiSpriteDesc PictureSprite(const TGameWidgetServices* services, CContext* context, const resFileId& file)
{
    if (file.IsEmpty()) return gfxGuiSpriteDesc();
    if (services && services->mSprites) return services->mSprites->Picture(file);
    if (!context || !context->mAssetManager) return gfxGuiSpriteDesc();
    return context->mAssetManager->GetSprite(file);
}

std::int32_t LanguageStamp(CGameDataManager* data)
{
    IGameDataProvider* provider = data ? data->FindProvider(gid_translate) : nullptr;
    return provider ? provider->GetTimeStamp(nullptr) : 0;
}

bool IsTablet(const CContext* context)
{
    // An exact match: any other width, larger ones included, does not count as a tablet.
    return context && context->mReference && context->mReference->GetDisplayWidth() == 1024.0f;
}

} // namespace gamewidgets

} // namespace qor::gui
