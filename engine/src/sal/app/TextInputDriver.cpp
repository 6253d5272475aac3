// Typed text and editing keys into the view's field; the platform's text
// input kept in step with the field.
#include "sal/app/TextInputDriver.h"

namespace qor::sal::app {

bool CTextInputDriver::OnText(CGLView& view, const char* utf8)
{
    if (!view.IsEditing() || !utf8 || !*utf8) return false;
    // One character at a time, as a keyboard types: an input method can
    // commit several at once, and the field checks its length limit only
    // before each change, so a whole commit could carry it past the limit.
    bool all = true;
    const char* p = utf8;
    while (*p) {
        char one[5] = {};
        int n = 0;
        one[n++] = *p++;
        while (n < 4 && (static_cast<unsigned char>(*p) & 0xC0u) == 0x80u) one[n++] = *p++;
        all = view.InsertText(one) && all;
    }
    return all;
}

bool CTextInputDriver::OnEditKey(CGLView& view, ETextEditKey key)
{
    if (!view.IsEditing()) return false;
    switch (key) {
    case eTextEditBackspace: (void)view.DeleteBackward(); break;
    case eTextEditReturn: (void)view.TextFieldShouldReturn(); break;
    }
    return true;
}

TTextInputRect CTextInputDriver::FieldRect(const CGLView& view)
{
    const input::TQueryParams& frame = view.GetFieldFrame();
    const float f = view.GetRenderFactor();
    TTextInputRect r;
    r.mX = static_cast<int>(static_cast<float>(frame.mX) * f);
    r.mY = static_cast<int>(static_cast<float>(frame.mY) * f);
    r.mWidth = static_cast<int>(static_cast<float>(frame.mWidth) * f);
    r.mHeight = static_cast<int>(static_cast<float>(frame.mHeight) * f);
    return r;
}

void CTextInputDriver::Sync(const CGLView& view)
{
    const bool editing = view.IsEditing();
    if (!editing) {
        Stop();
        return;
    }
    const TTextInputRect rect = FieldRect(view);
    if (!mStarted) {
        // The rectangle first, so the keyboard opens in its place.
        mRect = rect;
        mBackend.SetTextInputRect(rect);
        mBackend.StartTextInput();
        mStarted = true;
    } else if (!(rect == mRect)) {
        mRect = rect;
        mBackend.SetTextInputRect(rect);
    }
}

void CTextInputDriver::Stop()
{
    if (!mStarted) return;
    mStarted = false;
    mBackend.StopTextInput();
}

} // namespace qor::sal::app
