#pragma once
// The game's own GUI widget types beside the stock ones, and what they use
// of the game: the sound service for their click and slide sounds and the
// settings for the texts and values some of them show. The start-up hands
// both to the factory's creators once; each widget is given them when it is
// made, so no widget reaches the application for them.
//
// Main thread only.
#include "gfx/gui/gfxGuiSpriteDesc.h"
#include "gui/base/CControl.h"
#include "gui/base/TextTypes.h"

namespace qor {
class CSoundManager;
}

namespace qor::gui {

class CControlFactory;
class CSettings;

// Not owned by the widgets: lives as long as the factory makes widgets and
// the layouts that hold them. Either member may be null: a widget without a
// sound service plays nothing, without settings it reads empty texts and 0.
struct TGameWidgetServices {
    CSoundManager* mSound = nullptr;
    CSettings* mSettings = nullptr;
};

// Registers "staticrect", "touchbutton", "sliderchooser", "multipicture",
// "sliderbar", "labelfx" and "vrelentrybox", each creator bound to
// `services`. False when the factory's table could not grow.
[[nodiscard]] bool RegisterGameWidgets(CControlFactory& factory, TGameWidgetServices* services);

namespace gamewidgets {

using StrId = CControl::StrId;
using TextId = CControl::TextId;

// Asks the sound service to play `name` at volume 1; nothing for an empty
// name or without a service.
void PlaySound(const TGameWidgetServices* services, const StrId& name);
// The text of setting `key`; "" when missing or without settings.
const char* SettingText(const TGameWidgetServices* services, const StrId& key);
// The real of setting `key`; 0 when missing or without settings.
float SettingReal(const TGameWidgetServices* services, const StrId& key);
// An index from a real that may come from a saved file: truncated, and
// within 0..count - 1 (0 for no number, negative values or count 0).
unsigned ClampedIndex(float value, unsigned count);
// A whole number of units from a real for a box side: negative and NaN
// give 0, huge values a bound far beyond any texture.
int Side(float value);
// The font slot of a "font" real, truncated; negative or NaN read 0.
unsigned FontSlot(float value);
// A text key of a layout array entry, translated through `control`'s game
// data; empty for an entry that is no text.
TextId TranslatedEntry(const CControl& control, const res::CResLock& entry);
// `text` rendered by the context's text provider in its current font into
// a box of `width` x `height`; an empty sprite without provider or font.
gfxGuiSpriteDesc RenderText(CContext* context, const char* text, int width, int height, ETextAlignment alignment,
                            ETextEffect effect);
// The pixel-rectangle sprite of the asset `name` (empty name: empty sprite).
gfxGuiSpriteDesc AssetSprite(CContext* context, const StrId& name);

} // namespace gamewidgets

} // namespace qor::gui
