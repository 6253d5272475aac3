#pragma once
// The game's entry box: the player types through the platform's own text
// field and keyboard, started when the layout is read and again on every
// tap; the widget follows the typed text, writes it into "text" (an empty
// text is never written back) and raises "Done" when the entry ends. What
// it draws is fully transparent: the player sees the platform's field.
//
// One entry raises "Done" once, whether a key (16 or 19) or the platform
// ends it. The caret is kept on a character of the shown text, whatever
// byte offset the platform reports.
#include <string>

#include "gfx/gui/gfxGuiSpriteDesc.h"
#include "gui/GameWidgets.h"
#include "gui/widgets/CTextEntryBox.h"

namespace qor::gui {

class CTextInput;

class CVrelEntryBox : public CTextEntryBox {
public:
    enum EProperty : unsigned {
        ePropOnlyNumbers = eEntryBoxPropertyCount, // 21
        ePropSound,
        eVrelEntryBoxPropertyCount,
    };
    static constexpr int kInitialMaxChars = 14;
    static constexpr int kTextBoxWidth = 512;
    static constexpr int kTextBoxHeight = 32;

    explicit CVrelEntryBox(const TGameWidgetServices* services = nullptr);
    ~CVrelEntryBox() override;

    const char* GetClassName() const override { return "CVrelEntryBox"; }
    void Init(const res::CResLock& resource, CContext* context, CGameDataManager* gameDataManager) override;
    void RegisterProperties() override;
    void DefaultValues() override;
    void Redraw(CCanvas* canvas) override;
    void OnTick() override;
    bool OnKeyPress(vyn::input::EKeyCode key) override;
    bool OnKeyRelease(vyn::input::EKeyCode key) override;
    bool OnChar(unsigned ch) override;
    bool OnMouseClick(int x, int y) override;
    // The base control's touch handling, not the stock box's.
    bool OnMousePress(int x, int y) override { return CControl::OnMousePress(x, y); }
    bool OnMouseRelease(int x, int y) override { return CControl::OnMouseRelease(x, y); }

    CTextInput* GetTextInput() const { return mTextInput; }
    const std::string& GetEnteredText() const { return mEnteredText; }
    const std::string& GetShownText() const { return mShownText; }
    int GetMaxCharsGiven() const { return mMaxChars; }
    int GetLastCursor() const { return mLastCursor; }
    GVec2<int> GetCaretPos() const { return mCaretPos; }
    int GetScroll() const { return mScroll; }
    bool IsQueryRunning() const { return mQueryRunning; }
    // The character index the caret sits on for a byte offset `cursor` into
    // `text`: the character before the cursor (the first at offset 0),
    // never past the last character of `text`.
    static unsigned CaretCharacter(const std::string& text, int cursor);

private:
    void ApplyMode();
    void StartEntry();
    void RaiseDone();

    const TGameWidgetServices* mServices = nullptr;
    CTextInput* mTextInput = nullptr;
    int mMaxChars = kInitialMaxChars;
    std::string mEnteredText;
    std::string mShownText;
    GVec2<int> mShownBox{0, 0};
    gfxGuiSpriteDesc mTextSprite;
    int mLastCursor = 0;
    GVec2<int> mCaretPos{0, 0};
    int mScroll = 0;
    bool mQueryRunning = false;
    // "Done" was raised for the entry running now (or last).
    bool mDoneRaised = false;
};

CControl* CreateVrelEntryBox(void* services);

} // namespace qor::gui
