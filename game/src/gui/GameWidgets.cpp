// The game widgets' registration and the helpers they share.
#include "gui/GameWidgets.h"

#include "gui/MultiPicture.h"
#include "gui/SliderBar.h"
#include "gui/SliderChooser.h"
#include "gui/StaticRect.h"
#include "gui/TextLabelFX.h"
#include "gui/TouchButton.h"
#include "gui/VrelEntryBox.h"
#include "gui/base/CAssetManager.h"
#include "gui/base/CContext.h"
#include "gui/base/CTextProvider.h"
#include "gui/base/ControlFactory.h"
#include "gui/game/Settings.h"
#include "res/CResLock.h"
#include "sound/SoundManager.h"

namespace qor::gui {

bool RegisterGameWidgets(CControlFactory& factory, TGameWidgetServices* services)
{
    using HStrNS = CControlFactory::HStrNS;
    const struct {
        const char* type;
        CControlFactory::TBoundCreator creator;
    } types[] = {
        {"staticrect", CreateStaticRect},       {"touchbutton", CreateTouchButton},
        {"sliderchooser", CreateSliderChooser}, {"multipicture", CreateMultiPicture},
        {"sliderbar", CreateSliderBar},         {"labelfx", CreateTextLabelFX},
        {"vrelentrybox", CreateVrelEntryBox},
    };
    bool all = true;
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
    if (count == 0 || !(value > 0.0f)) return 0;
    if (value >= static_cast<float>(count)) return count - 1;
    return static_cast<unsigned>(value);
}

int Side(float value)
{
    if (!(value > 0.0f)) return 0;
    return value >= 65536.0f ? 65536 : static_cast<int>(value);
}

unsigned FontSlot(float value)
{
    if (!(value > 0.0f)) return 0;
    return value >= 65536.0f ? 0u : static_cast<unsigned>(value);
}

TextId TranslatedEntry(const CControl& control, const res::CResLock& entry)
{
    const res::EType type = entry.GetType();
    if (type != res::eString && type != res::eId) return TextId();
    const char* key = entry.AsChar("");
    return control._GetText(key);
}

gfxGuiSpriteDesc RenderText(CContext* context, const char* text, int width, int height, ETextAlignment alignment,
                            ETextEffect effect)
{
    CTextProvider* provider = context ? context->mTextProvider : nullptr;
    if (!provider || !text) return gfxGuiSpriteDesc();
    const CTextGen gen =
        provider->CreateTextGen(reinterpret_cast<const unsigned char*>(text), GVec2<int>(width, height), alignment,
                                effect, nullptr, DoubleResolutionSprites(context));
    if (gen.IsEmpty()) return gfxGuiSpriteDesc();
    return gen.CreateSprite(context, false);
}

gfxGuiSpriteDesc AssetSprite(CContext* context, const StrId& name)
{
    if (name.IsEmpty() || !context || !context->mAssetManager) return gfxGuiSpriteDesc();
    return context->mAssetManager->GetSprite(resFileId(name.c_str()));
}

} // namespace gamewidgets

} // namespace qor::gui
