// The platform view: touches as pointer events, the text field of a text
// query, and the overlay that would show web pages.
#include "sal/app/GLView.h"

#include <cstring>

#include "sal/platform/ShellLog.h"
#include "sal/display/CReferenceResolution.h"
#include "sal/platform/DeviceQueries.h"
#include "vyn/input/InputDispatcher.h"
#include "vyn/input/TouchScreen.h"

namespace qor::sal::app {

namespace {

int TextLength(const char* text, int limit)
{
    int n = 0;
    while (text && n < limit && text[n]) ++n;
    return n;
}

} // namespace

CGLView::CGLView(float renderFactor)
{
    mRenderFactor = renderFactor >= 2.0f ? 2.0f : 1.0f;
    iPhone::SetiOSRenderFactor(mRenderFactor);
}

// --- touches ---

void CGLView::SendTouches(const TTouch* touches, int count, std::uint32_t action, int held)
{
    if (!mIsOk || !touches || count <= 0) return;
    // A release reports what stays held after it, so that a reader of the
    // held buttons sees the first button come free with the last touch.
    const int reported = held < 0 ? count : held;
    const std::uint32_t buttons = reported == 0 ? 0u : (reported == 1 ? 1u : 3u);
    // The secondary button, while down, is held through every touch.
    const std::uint32_t secondary = mSecondaryDown ? 2u : 0u;
    for (int i = 0; i < count; ++i) {
        const std::uint32_t button = action == vyn::input::eMouseMove ? 0u : (i == 0 ? 1u : (i == 1 ? 2u : 0u));
        SendPointer(touches[i], action, button, buttons | secondary);
    }
}

void CGLView::SendPointer(const TTouch& touch, std::uint32_t action, std::uint32_t button, std::uint32_t buttons)
{
    const float factor = iPhone::GetiOSRenderFactor();
    vyn::input::TMouseEvent e;
    e.mType = vyn::input::eInputMouse;
    e.mTime = 0;
    e.mAction = action;
    // Points to pixels, truncating before and after the scale as the
    // platform's integer points did.
    const int px = static_cast<int>(touch.mX);
    const int py = static_cast<int>(touch.mY);
    e.mX = static_cast<std::int32_t>(static_cast<float>(px) * factor);
    e.mY = static_cast<std::int32_t>(static_cast<float>(py) * factor);
    e.mButton = button;
    e.mButtons = buttons;
    e.mTouchId = touch.mId;
    vyn::input::InputDispatcher::SendEvent(vyn::input::TInputEvent(e));
}

void CGLView::SecondaryButton(const TTouch& at, bool down, bool primaryHeld)
{
    if (!mIsOk || down == mSecondaryDown) return;
    mSecondaryDown = down;
    SendPointer(at, down ? vyn::input::eMousePress : vyn::input::eMouseRelease, 2u,
                (primaryHeld ? 1u : 0u) | (down ? 2u : 0u));
}

void CGLView::TouchesBegan(const TTouch* touches, int count) { SendTouches(touches, count, vyn::input::eMousePress); }

void CGLView::TouchesMoved(const TTouch* touches, int count) { SendTouches(touches, count, vyn::input::eMouseMove); }

void CGLView::TouchesEnded(const TTouch* touches, int count, int viewTouches)
{
    if (!mIsOk) return;
    const int held = viewTouches > count ? viewTouches - count : 0;
    SendTouches(touches, count, vyn::input::eMouseRelease, held);
    if (count > 0 && count == viewTouches) vyn::input::VirtualKeyButton::ResetTouch();
}

// --- text query ---

int CGLView::FieldLength() const { return TextLength(mFieldText, kMaxFieldText - 1); }

void CGLView::RequestString(const input::TQueryParams& params)
{
    InitSubview();
    // A running query's field goes; the new one replaces it.
    mFieldShown = false;
    mEditing = false;

    mFrame = params;
    mOutput = params.mOutput;
    mOutputSize = params.mOutputSize;
    const int length = TextLength(params.mText, kMaxFieldText - 1);
    std::memcpy(mFieldText, params.mText ? params.mText : "", static_cast<std::size_t>(length));
    mFieldText[length] = 0;
    SetMode(params.mMode);

    mFieldShown = true;
    mQueryFinished = false;
    TextFieldDidBeginEditing();
}

void CGLView::SetMode(int mode)
{
    mIsNumeric = false;
    mMode = mode;
    switch (mode) {
    case input::eTextInputText:
    case input::eTextInputEmail: mSecure = false; break;
    case input::eTextInputNumber:
        mSecure = false;
        mIsNumeric = true;
        break;
    case input::eTextInputPassword: mSecure = true; break;
    default:
        // Left as the request set the field: plain text.
        break;
    }
}

void CGLView::UpdateQuery(const input::TQueryParams& params)
{
    int x = params.mX, y = params.mY, w = params.mWidth, h = params.mHeight;
    if (mRenderFactor == 1.0f && mReference) {
        const GVec2<int> pos = mReference->ConvertToDisplay(GVec2<int>(x, y));
        const GVec2<int> size = mReference->ConvertToDisplay(GVec2<int>(w, h));
        x = pos.x;
        y = pos.y;
        w = size.x;
        h = size.y;
    }
    mFrame.mX = x;
    mFrame.mY = y;
    mFrame.mWidth = w;
    mFrame.mHeight = h;
    mFrame.mAlpha = params.mAlpha;
}

bool CGLView::ShouldChangeCharacters(int start, int length, const char* replacement) const
{
    const int fieldLength = FieldLength();
    if (start < 0 || length < 0 || start > fieldLength || length > fieldLength - start) return false;
    // The answer goes out with its terminating zero, so the field holds at
    // most one byte less than the output: nothing typed is cut off.
    if (length == 0 && fieldLength >= mOutputSize - 1) return false;
    const int added = TextLength(replacement, kMaxFieldText);
    // The field's own storage bounds every change, whatever the limit asked.
    if (fieldLength - length + added > kMaxFieldText - 1) return false;
    for (int i = 0; i < added; ++i) {
        const unsigned char c = static_cast<unsigned char>(replacement[i]);
        if (c < 32 || c > 127) return false;
        if (mIsNumeric && (c < '0' || c > '9')) return false;
    }
    return true;
}

bool CGLView::InsertText(const char* text)
{
    if (!IsEditing() || !ShouldChangeCharacters(mSelStart, mSelLength, text)) return false;
    const int fieldLength = FieldLength();
    const int added = TextLength(text, kMaxFieldText);
    const int tail = fieldLength - mSelStart - mSelLength;
    std::memmove(mFieldText + mSelStart + added, mFieldText + mSelStart + mSelLength, static_cast<std::size_t>(tail));
    std::memcpy(mFieldText + mSelStart, text, static_cast<std::size_t>(added));
    mFieldText[mSelStart + added + tail] = 0;
    mSelStart += added;
    mSelLength = 0;
    return true;
}

bool CGLView::DeleteBackward()
{
    if (!IsEditing()) return false;
    int start = mSelStart, length = mSelLength;
    if (length == 0) {
        if (start == 0) return false;
        start -= 1;
        length = 1;
    }
    if (!ShouldChangeCharacters(start, length, "")) return false;
    const int fieldLength = FieldLength();
    std::memmove(mFieldText + start, mFieldText + start + length,
                 static_cast<std::size_t>(fieldLength - start - length + 1));
    mSelStart = start;
    mSelLength = 0;
    return true;
}

bool CGLView::TextFieldShouldReturn()
{
    if (mFieldShown && mEditing) {
        mEditing = false;
        TextFieldDidEndEditing();
    }
    return true;
}

void CGLView::TextFieldDidBeginEditing()
{
    mEditing = true;
    mSelStart = 0;
    mSelLength = FieldLength();
}

void CGLView::CopyOut()
{
    // At most mOutputSize - 1 bytes and the terminator; a buffer of no
    // size receives nothing.
    if (!mOutput || mOutputSize < 1) return;
    int n = FieldLength();
    if (n > mOutputSize - 1) n = mOutputSize - 1;
    std::memcpy(mOutput, mFieldText, static_cast<std::size_t>(n));
    mOutput[n] = 0;
}

void CGLView::TextFieldDidEndEditing()
{
    CopyOut();
    mQueryFinished = true;
}

const char* CGLView::QueryString()
{
    if (!mOutput) return "";
    if (mFieldShown) CopyOut();
    // A buffer of no size was never written: answer nothing rather than it.
    return mOutputSize >= 1 ? mOutput : "";
}

void CGLView::FinishQuery()
{
    mQueryFinished = true;
    mOutput = nullptr;
    mFieldShown = false;
    mEditing = false;
}

// --- overlay and web pages ---

void CGLView::InitSubview()
{
    if (!mHasOverlay) {
        mHasOverlay = true;
        SubViewUpdateOrientation(iPhone::IsLandscapeLeft() ? 4 : 3);
    }
}

void CGLView::RemoveSubview()
{
    // The field and the page live in the overlay and go with it.
    mHasOverlay = false;
    mHasWebView = false;
    // A field that leaves while editing ends its editing, as the return
    // key would: the text is copied out and the query finishes.
    if (mFieldShown && mEditing) {
        mEditing = false;
        TextFieldDidEndEditing();
    }
    mFieldShown = false;
}

void CGLView::SubViewUpdateOrientation(int orientation)
{
    mOverlayRotation = orientation == 4 ? 4.712389f : 1.5707964f;
}

void CGLView::OpenURL(const char* url)
{
    InitSubview();
    mHasWebView = true;
    ShellLog("web pages are not shown on this platform (%s)", url ? url : "");
}

void CGLView::OpenHTML(const char* html)
{
    (void)html;
    InitSubview();
    mHasWebView = true;
    ShellLog("web pages are not shown on this platform (an HTML text)");
}

bool CGLView::ShouldStartLoad(const char* url)
{
    if (url && std::strcmp(url, "qor:close") == 0) {
        CloseURL();
        return false;
    }
    return true;
}

void CGLView::CloseURL()
{
    if (mHasWebView) mHasWebView = false;
    RemoveSubview();
}

} // namespace qor::sal::app
