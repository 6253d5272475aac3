#pragma once
// The game's own GUI widget types beside the stock ones, and what they use
// of the game: the sound service for their click and slide sounds and the
// settings for the texts and values some of them show. The start-up hands
// both to the factory's creators once; each widget is given them when it is
// made, so no widget reaches the application for them.
//
// Main thread only.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "gfx/gui/gfxGuiSpriteDesc.h"
#include "gui/base/CControl.h"
#include "gui/base/TextTypes.h"
#include "res/resFileId.h"

namespace qor {
class CSoundManager;
}

namespace qor::gui {

class CControlFactory;
class CSettings;
class CText;

// Where the text and picture views get their sprites. The default (no
// source) renders texts through the context's text provider and takes
// pictures from its asset manager; a test hands in fixed metrics instead.
class IWidgetSprites {
public:
    // A text laid out centred in a box of a given width and unbounded
    // height: its height, the line height of the font it was laid out with,
    // and its line records, the last of which only closes the text.
    struct TLayout {
        struct TLine {
            int mTop = 0;
            // Byte offset of the line's first character in the text; -1 for
            // the closing record.
            std::ptrdiff_t mStart = -1;
            // The colour in force at the start of the line.
            gal::TColor mColour{1, 1, 1, 1};
        };
        int mHeight = 0;
        int mLineHeight = 0;
        std::vector<TLine> mLines;
    };

    virtual ~IWidgetSprites() = default;
    // `utf8` laid out in font `font` into a box of width x height with an
    // effect drawn in `stroke`; the sprite's size is the laid-out text's.
    virtual gfxGuiSpriteDesc Text(const char* utf8, unsigned font, int width, int height, ETextAlignment alignment,
                                  ETextEffect effect, const gal::TColor& stroke) = 0;
    // The picture of `file`; a sprite without texture when there is none.
    virtual gfxGuiSpriteDesc Picture(const resFileId& file) = 0;
    // `utf8` in font `font` laid out centred in a box `width` wide; false,
    // `out` emptied, when it cannot be laid out.
    virtual bool Layout(const char* utf8, unsigned font, int width, TLayout& out) = 0;
};

// Not owned by the widgets: lives as long as the factory makes widgets and
// the layouts that hold them. Any member may be null: a widget without a
// sound service plays nothing, without settings it reads empty texts and 0,
// without a sprite source it renders through its GUI context.
struct TGameWidgetServices {
    CSoundManager* mSound = nullptr;
    CSettings* mSettings = nullptr;
    IWidgetSprites* mSprites = nullptr;
};

// Registers "staticrect", "touchbutton", "sliderchooser", "multipicture",
// "sliderbar", "tableview", "statsview", "creditsview", "labelfx",
// "vrelentrybox" and "picturefx", each creator bound to `services`. False when the factory's
// table could not grow.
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
// `text` in font `font` through the services' sprite source, else through
// the context's text provider (its font is set back to 0 afterwards).
gfxGuiSpriteDesc TextSprite(const TGameWidgetServices* services, CContext* context, const char* text, unsigned font,
                            int width, int height, ETextAlignment alignment, ETextEffect effect = eTextEffectNone,
                            const gal::TColor& stroke = gal::TColor(0, 0, 0, 0));
// The size of `text` in font `font` laid out in a box of `width` x `height`,
// as TextSprite would render it, without rendering it: through the
// services' sprite source, else the context's text provider (its font set
// back to 0 afterwards). (0, 0) when it cannot be laid out. `laid` (when
// given) receives the provider's layout, which TTextRequest::mLaid can
// lend to the text's rendering in another box; left as it is with a sprite
// source.
GVec2<float> MeasureText(const TGameWidgetServices* services, CContext* context, const char* text, unsigned font,
                         int width, int height, ETextAlignment alignment, CText* laid = nullptr);
// `text` in font `font` laid out centred in a box `width` wide and of
// unbounded height, through the services' sprite source, else the
// context's text provider (its font is set back to 0 afterwards). False,
// `out` emptied, without either or when the text cannot be laid out.
bool LayoutText(const TGameWidgetServices* services, CContext* context, const char* text, unsigned font, int width,
                IWidgetSprites::TLayout& out);
// The picture of `file` through the services' sprite source, else the
// context's asset manager; empty for an empty file.
gfxGuiSpriteDesc PictureSprite(const TGameWidgetServices* services, CContext* context, const resFileId& file);
// Whether a sprite shows anything: it has a texture.
inline bool HasImage(const gfxGuiSpriteDesc& sprite) { return !sprite.mTexture.IsEmpty(); }
// The time stamp of the translations of `data`; 0 without them. Changes
// when the language changes.
std::int32_t LanguageStamp(CGameDataManager* data);
// Whether the main display is a tablet's, 1024 wide.
bool IsTablet(const CContext* context);

// Suppliers of a view's rows by case-insensitive name; owns none of them.
// A look-up adds no entry.
template <class T> class TNamedRegistry {
public:
    // Replaces any supplier under `name`.
    void Register(const StrId& name, T* supplier)
    {
        for (auto& entry : mEntries)
            if (entry.first == name) {
                entry.second = supplier;
                return;
            }
        mEntries.emplace_back(name, supplier);
    }
    // The supplier that was under `name`, null when none; no entry remains.
    T* Unregister(const StrId& name)
    {
        for (auto it = mEntries.begin(); it != mEntries.end(); ++it)
            if (it->first == name) {
                T* supplier = it->second;
                mEntries.erase(it);
                return supplier;
            }
        return nullptr;
    }
    T* Find(const StrId& name) const
    {
        for (const auto& entry : mEntries)
            if (entry.first == name) return entry.second;
        return nullptr;
    }
    void Clear()
    {
        mEntries.clear();
        mEntries.shrink_to_fit();
    }
    std::size_t Size() const { return mEntries.size(); }

private:
    std::vector<std::pair<StrId, T*>> mEntries;
};

} // namespace gamewidgets

} // namespace qor::gui
