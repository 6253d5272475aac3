#pragma once
// The stock text entry box: a white box (70 % of the control's opacity) with
// an optional border and one line of black text, scrolled sideways so that
// the cursor stays in view, masked with asterisks in password mode. A click
// opens the platform's text query over the box (through its CTextInput) and
// shifts the layout by "offset_on_active" until the query ends. The typed
// text is mirrored into "text", and "nonempty" says whether there is any.
//
// The longest text is "maxchars", held to the 127 characters the platform's
// 128-byte output buffer takes.
//
// Main thread only.
#include "dtl/string.h"
#include "gfx/gui/gfxGuiSpriteDesc.h"
#include "gui/base/CControl.h"

namespace qor::gui {

class CTextInput;

class CTextEntryBox : public CControl {
public:
    enum EProperty : unsigned {
        ePropText = eBasePropertyCount, // 13
        ePropMaxChars,
        ePropQueryText,
        ePropOffsetOnActive,
        ePropBorderSize,
        ePropMode,
        ePropNonEmpty,
        ePropDoubleResFont,
        eEntryBoxPropertyCount,
    };
    static constexpr unsigned kInitialMaxChars = 14;

    // The text input is made here; without memory for it the box is inert
    // (no query opens, the text stays empty).
    CTextEntryBox();
    // Closes a running query first.
    ~CTextEntryBox() override;

    const char* GetClassName() const override { return "CTextEntryBox"; }
    void RegisterProperties() override;
    void DefaultValues() override;
    void Init(const res::CResLock& resource, CContext* context, CGameDataManager* gameDataManager) override;
    void Redraw(CCanvas* canvas) override;
    void OnTick() override;
    // Keys 16 and 19 raise "Done" through the layout.
    bool OnKeyPress(vyn::input::EKeyCode key) override;
    bool OnKeyRelease(vyn::input::EKeyCode key) override;
    bool OnChar(unsigned ch) override;
    // Opens the platform's query in the box's mode.
    bool OnMouseClick(int x, int y) override;

    const char* GetText() const { return mText.c_str(); }
    bool IsEditing() const { return mActive; }
    unsigned GetMaxChars() const { return mMaxChars; }
    CTextInput* GetInput() const { return mInput; }
    GVec2<int> GetCursorPos() const { return mCursorPos; }

private:
    // The text as shown: asterisks for every byte in password mode.
    dtl::string ShownText() const;

    CTextInput* mInput = nullptr;
    gfxGuiSpriteDesc mSprite;
    int mCursorIndex = 0;
    unsigned mMaxChars = kInitialMaxChars;
    GVec2<int> mCursorPos{0, 0};
    // The GUI time the box has lived, in fixed logic steps: the cursor
    // blinks by the steps it is ticked, never by reading the clock.
    unsigned mStepTime = 0;
    unsigned mBlinkTime = 0;
    bool mCursorOn = true;
    dtl::string mText;
    GVec2<int> mDrawnBox{0, 0};
    dtl::string mDrawnText;
    bool mActive = false;
};

// The factory's creator of "entrybox": a new, uninitialised entry box (null
// when out of memory).
CControl* CreateEntryBox();

} // namespace qor::gui
