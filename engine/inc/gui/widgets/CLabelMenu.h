#pragma once
// The stock text menu: a menu whose options are lines of text, each
// rendered once into a texture and drawn in one colour when selected and
// another when not, over an optional background picture (a second picture
// for the selected option). Option texts are translated when they are
// loaded and again whenever the language changes; each option may carry
// its own action ("options" entries are a text, or [ text action ]).
//
// Texts are rendered again only when the menu's size (next redraw) or the
// language (next tick) changed. Main thread only.
#include <cstdint>

#include "dtl/vector.h"
#include "gfx/gui/gfxGuiSpriteDesc.h"
#include "gui/widgets/CMenuBase.h"

namespace qor::gui {

class CTranslate;

// One option of a label menu as its users see it.
class ILabelMenuOption {
public:
    virtual ~ILabelMenuOption() = default;
    // The text shown (UTF-8), before any upper-casing.
    virtual const char* GetText() const = 0;
    virtual bool IsOk() const = 0;
    virtual int GetHeight() const = 0;
    virtual int GetWidth() const = 0;
    virtual gfxGuiSpriteDesc GetSprite() const = 0;
    virtual int GetTextHeight() const = 0;
    virtual int GetTextWidth() const = 0;
};

class CLabelMenu : public CMenuBase {
public:
    enum ELabelMenuProperty : unsigned {
        ePropFont = eMenuPropertyCount, // 19
        ePropAlign,
        ePropVAlign,
        ePropEffect,
        ePropTextColor,
        ePropSelectedTextColor,
        ePropUpperCase,
        ePropScaleBackground, // 26
        eLabelMenuPropertyCount,
    };

    class COption : public ILabelMenuOption {
    public:
        const char* GetText() const override { return mText.c_str(); }
        bool IsOk() const override { return !mText.IsEmpty(); }
        int GetHeight() const override;
        int GetWidth() const override;
        gfxGuiSpriteDesc GetSprite() const override;
        int GetTextHeight() const override { return static_cast<int>(mTextSize.y); }
        int GetTextWidth() const override { return static_cast<int>(mTextSize.x); }

        // The text shown, already translated.
        TextId mText;
        // The translation key: the id the text came from, or the untranslated
        // string when a translation replaced it; empty when not translated.
        StrId mKey;
        // Raised when this option is selected; may be empty.
        StrId mAction;
        // The rendered text: the whole texture at its own size.
        gfxGuiSpriteDesc mSprite;
        // Laid-out text width and font height when the sprite was made.
        GVec2<float> mTextSize{0.0f, 0.0f};
    };

    CLabelMenu() = default;
    ~CLabelMenu() override;
    CLabelMenu(const CLabelMenu&) = delete;
    CLabelMenu& operator=(const CLabelMenu&) = delete;

    const char* GetClassName() const override { return "CLabelMenu"; }
    // The menu base's Init, then the two backgrounds, then every sprite.
    void Init(const res::CResLock& resource, CContext* context, CGameDataManager* gameDataManager) override;
    void RegisterProperties() override;
    // Remakes the sprites first when the logical size changed.
    void Redraw(CCanvas* canvas) override;
    // Remakes the sprites and asks for a redraw when the language changed.
    void OnTick() override;

    // Every cell is alike: the shown width (shared out along a row) by the
    // row height.
    GVec2<float> GetOptionSize(std::uint32_t index) override;
    void RenderOption(std::uint32_t index, bool selected, CCanvas* canvas) override;
    void LoadOption(std::uint32_t index, const res::CResLock& option) override;
    // The option's own action once options exist (even when empty); the
    // base's "onselect" for a menu without options. An index past the
    // options (a bound selection) reads the last option.
    StrId GetAction(std::uint32_t index) override;
    // Null for an index at or past the number of options.
    virtual ILabelMenuOption* GetOption(std::uint32_t index);

    std::uint32_t GetLoadedOptionCount() const { return mOptions.size(); }
    // A new option with the text (and key) a value gives.
    COption LoadText(const res::CResLock& value) const;
    // Translates and renders every option again.
    void RecreateSprites();
    gfxGuiSpriteDesc CreateSprite(const char* text, unsigned font, bool upperCase, GVec2<float>* textSize);
    // The height of one row: the tallest text, or the background's height
    // when it is taller and "scale_background" is off.
    int GetLabelHeight() const;

    const CControl* GetBackground() const { return mBackground; }
    const CControl* GetSelectedBackground() const { return mSelectedBackground; }

private:
    CTranslate* GetTranslator() const;

    dtl::vector<COption> mOptions;
    CControl* mBackground = nullptr;
    CControl* mSelectedBackground = nullptr;
    GVec2<float> mLastSize{0.0f, 0.0f};
    std::int32_t mLastLanguage = -1;
};

// The factory's creator of "labelmenu": a new, uninitialised label menu.
CControl* CreateLabelMenu();

} // namespace qor::gui
