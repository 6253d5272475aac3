// The static text and the button.
#include "vyn/dbg/dsk/TextCtrl.h"

#include <cstring>

#include "vyn/GuiDebug.h"

namespace qor::vyn::dbg::dsk {

CStaticTextCtrl::CStaticTextCtrl(const char* text)
{
    mColor = Vec4(0.0f, 0.0f, 0.0f, 0.0f);
    if (IGuiDebugObj* d = GetFirstGuiDebugObj())
        mFontSizes = Vec2(static_cast<float>(d->GetCharWidth()), static_cast<float>(d->GetCharHeight()));
    if (text) SetText(text);
}

void CStaticTextCtrl::SetText(const char* text)
{
    // The size measures the stored text: a longer text is cut rather than
    // left out, so the control never claims room for characters it lacks.
    const std::size_t length = text ? std::strlen(text) : 0;
    const std::size_t kept = length < static_cast<std::size_t>(kMaxText) ? length : kMaxText - 1;
    if (kept) std::memcpy(mText, text, kept);
    mText[kept] = '\0';
    mTextLength = static_cast<std::int32_t>(kept);
    (void)SetSizes(GetNaturalSizes());
}

void CStaticTextCtrl::SetFontSizes(const Vec2& sizes)
{
    mFontSizes = sizes;
    mTextLength = static_cast<std::int32_t>(std::strlen(mText));
    (void)SetSizes(GetNaturalSizes());
}

Vec2 CStaticTextCtrl::GetNaturalSizes() const
{
    return Vec2(static_cast<float>(mTextLength) * mFontSizes.x, mFontSizes.y);
}

bool CStaticTextCtrl::Draw(IGuiDebugObj* d)
{
    if (!IsVisible() || !d) return false;
    // The position once for the background and the text: it is summed up
    // the parent chain.
    const Vec2 a = GetPosAbs();
    DrawBackground(d, a);
    // The 2D text puts a character's cell half a cell right of and below the
    // point given.
    const float scale = 1.0f;
    d->DrawText(Vec2(a.x - 0.5f * mFontSizes.x, a.y - 0.5f * mFontSizes.y), mText, false, mTextColor, scale);
    return true;
}

CButtonCtrl::CButtonCtrl(const char* text, void* userData) : CStaticTextCtrl(nullptr), mUserData(userData)
{
    mTextColor = mNormalTextColor;
    mColor = Vec4(0.0f, 0.0f, 0.0f, 0.0f);
    SetText(text);
}

bool CButtonCtrl::OnMouseButtonPressed(const Vec2& p, int, const input::TMouseEvent&)
{
    if (!Contains(p)) return false;
    mPressed = true;
    mTextColor = mPressedTextColor;
    return true;
}

bool CButtonCtrl::OnMouseButtonReleased(const Vec2& p, int, const input::TMouseEvent&)
{
    if (!Contains(p)) return false;
    mPressed = false;
    mTextColor = mNormalTextColor;
    // The click may destroy this button: nothing of it is touched after.
    if (mOnClick) mOnClick(mUserData);
    return true;
}

void CButtonCtrl::OnFocusLost()
{
    mPressed = false;
    mHasFocus = false;
    mTextColor = mNormalTextColor;
}

void CButtonCtrl::SetTextColors(const Vec4& normal, const Vec4& pressed)
{
    mNormalTextColor = normal;
    mPressedTextColor = pressed;
    mTextColor = mPressed ? pressed : normal;
}

} // namespace qor::vyn::dbg::dsk
