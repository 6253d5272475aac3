#pragma once
// One line of text sized by a fixed character cell, and the button: a text
// that calls a delegate when clicked.
#include "dtl/delegate.h"
#include "vyn/dbg/dsk/Ctrl.h"
#include "vyn/strings/HashString.h"

namespace qor::vyn::dbg::dsk {

// A single line of text. The character cell is that of the registered
// debug-draw object, or 10 by 16 when none is registered. Transparent
// background, white text.
class CStaticTextCtrl : public CSimpleCtrl {
public:
    static constexpr int kMaxText = 64; // bytes with the terminator

    // A null text leaves the control empty with size (0, 0).
    explicit CStaticTextCtrl(const char* text);

    // Stores the text and takes its natural size. A text of kMaxText
    // characters or more is cut to kMaxText - 1 characters, so the size
    // always measures what is drawn; null reads as empty.
    void SetText(const char* text);
    void SetText(const HashString<CHStrMgrNS>& text) { SetText(text.c_str()); }
    // Stores the cell size and takes the natural size again.
    void SetFontSizes(const Vec2& sizes);
    // (length x cell width, cell height).
    Vec2 GetNaturalSizes() const override;
    // The background, then the text with its first cell on the corner.
    bool Draw(IGuiDebugObj* d) override;

    const char* GetText() const { return mText; }
    Vec4 GetTextColor() const { return mTextColor; }
    void SetTextColor(const Vec4& color) { mTextColor = color; }
    Vec2 GetFontSizes() const { return mFontSizes; }

protected:
    std::int32_t mTextLength = 0;
    char mText[kMaxText] = {};
    Vec4 mTextColor{1.0f, 1.0f, 1.0f, 1.0f};
    Vec2 mFontSizes{10.0f, 16.0f};
};

// A text that calls its click delegate with its user data when the pointer
// is released on it (wherever the press began). Black text, white while
// pressed, transparent background. Its owner sets the delegate, the user
// data and the colours after construction.
class CButtonCtrl : public CStaticTextCtrl {
public:
    using TOnClick = dtl::delegate<void(void*)>;

    CButtonCtrl(const char* text, void* userData);

    // Inside: pressed look, true.
    bool OnMouseButtonPressed(const Vec2& p, int buttons, const input::TMouseEvent& e) override;
    // Inside: normal look, then the click, true; the button may be gone when
    // the click returns. Outside: false, the pressed look stays.
    bool OnMouseButtonReleased(const Vec2& p, int buttons, const input::TMouseEvent& e) override;
    // Also drops the pressed look.
    void OnFocusLost() override;

    void SetOnClick(const TOnClick& onClick) { mOnClick = onClick; }
    void SetUserData(void* userData) { mUserData = userData; }
    void* GetUserData() const { return mUserData; }
    bool IsPressed() const { return mPressed; }
    // Both looks; the current text colour follows the pressed state.
    void SetTextColors(const Vec4& normal, const Vec4& pressed);

protected:
    void* mUserData = nullptr;
    TOnClick mOnClick;
    bool mPressed = false;
    Vec4 mNormalTextColor{0.0f, 0.0f, 0.0f, 1.0f};
    Vec4 mPressedTextColor{1.0f, 1.0f, 1.0f, 1.0f};
};

} // namespace qor::vyn::dbg::dsk
