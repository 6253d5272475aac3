#pragma once
// The platform view the engine draws into and the only source of touches. It
// also hosts what the platform shows over the engine's frame: the text field
// of a text query (sal/textinput/TextQuery.h) and a web page.
//
// Touches. While the view is not Init-ed (the application has not started)
// touches are dropped. One call carries the touches of one platform event,
// positions in view points; each becomes a pointer event for the input
// dispatcher: action 1 began, 2 ended or cancelled, 3 moved; position times
// the render factor, each step truncated toward zero; mButton 1 for the first
// touch of the call, 2 for the second, 0 for further ones and for every move;
// mButtons 1 when the call holds one touch, 3 when more; mTouchId the touch's
// identity. When the last finger on the view has left, the touch-screen keys
// are reset.
//
// Text query. The field accepts only printable ASCII (32 to 127), digits only
// for a numeric query; it refuses to grow once it holds mOutputSize - 1
// characters, so the answer always fits with its terminator (deleting and typing over a selection stay possible), and it
// never holds more than kMaxFieldText bytes. The text reaches the caller's
// buffer when editing ends (return key) and whenever QueryString is asked.
//
// Web pages. This platform shows no web pages: opening one keeps the overlay
// and the page's address, says so in the log, and the link "qor:close" still
// closes it.
//
// Main thread only.
#include <cstdint>

#include "sal/textinput/TextQuery.h"

namespace qor::sal {
class CReferenceResolution;
}

namespace qor::sal::app {

// One touch of a platform event.
struct TTouch {
    std::uintptr_t mId = 0; // the same for every event of one finger
    float mX = 0.0f;        // position in view points
    float mY = 0.0f;
};

class CGLView : public input::ITextQueryPlatform {
public:
    // Bytes the text field holds at most, its terminator included.
    static constexpr int kMaxFieldText = 1024;

    // Sets the render factor (1, or 2 when `renderFactor` is 2 or more).
    explicit CGLView(float renderFactor = 1.0f);

    // The application has started: touches are passed on from now.
    void Init() { mIsOk = true; }
    bool IsOk() const { return mIsOk; }

    // The reference resolution the text field's placement is given in (the
    // running application's; not owned, null: none, the placement taken as
    // pixels).
    void SetReferenceResolution(const CReferenceResolution* reference) { mReference = reference; }

    void TouchesBegan(const TTouch* touches, int count);
    void TouchesMoved(const TTouch* touches, int count);
    // `viewTouches` is how many touches of the platform event are on this
    // view, the ending ones included; when all of them end, the touch-screen
    // keys are reset.
    void TouchesEnded(const TTouch* touches, int count, int viewTouches);
    void TouchesCancelled(const TTouch* touches, int count, int viewTouches)
    {
        TouchesEnded(touches, count, viewTouches);
    }
    // A desktop pointer's secondary button (the right mouse button, which
    // the shell sends only for the debug tools): a press or release at `at`
    // with button 2, reporting the buttons held after it (bit 0 while
    // `primaryHeld`, bit 1 while the secondary is down). While it is down the
    // touches' events carry bit 1 as well, so a drag reads it. A press while
    // it is down, or a release while it is up, sends nothing.
    void SecondaryButton(const TTouch& at, bool down, bool primaryHeld);
    bool IsSecondaryDown() const { return mSecondaryDown; }

    // Text query (the functions of sal/textinput/TextQuery.h end here).
    void RequestString(const input::TQueryParams& params) override;
    void UpdateQuery(const input::TQueryParams& params) override;
    const char* QueryString() override;
    bool IsQueryFinished() const override { return mQueryFinished; }
    void FinishQuery() override;
    void RemoveTextInputView() override { RemoveSubview(); }
    void SetMode(int mode);

    // The text field's delegate calls. A change replaces `length` bytes at
    // `start` (a range outside the text is refused) with `replacement`.
    bool ShouldChangeCharacters(int start, int length, const char* replacement) const;
    // The return key: editing ends, the text is copied out; true.
    bool TextFieldShouldReturn();
    void TextFieldDidBeginEditing();
    void TextFieldDidEndEditing();
    // Typing: replaces the selection with `text` when the field accepts it.
    // False (field unchanged) when no field is editing or it refuses.
    [[nodiscard]] bool InsertText(const char* text);
    // The delete key: removes the selection, or the character before the caret.
    bool DeleteBackward();

    // Overlay and web pages.
    void InitSubview();
    void RemoveSubview();
    // Quarter turn for every orientation but landscape left (4), three
    // quarters for it.
    void SubViewUpdateOrientation(int orientation);
    void OpenURL(const char* url);
    void OpenHTML(const char* html);
    // False (and the page closes) for the link "qor:close"; true otherwise.
    bool ShouldStartLoad(const char* url);
    void CloseURL();

    // Inspection.
    bool HasOverlay() const { return mHasOverlay; }
    bool HasWebView() const { return mHasWebView; }
    bool IsFieldShown() const { return mFieldShown; }
    bool IsEditing() const { return mFieldShown && mEditing; }
    const char* GetFieldText() const { return mFieldText; }
    int GetMode() const { return mMode; }
    bool IsNumeric() const { return mIsNumeric; }
    bool IsSecure() const { return mSecure; }
    float GetOverlayRotation() const { return mOverlayRotation; }
    float GetRenderFactor() const { return mRenderFactor; }
    const input::TQueryParams& GetFieldFrame() const { return mFrame; }

private:
    // held: the touches held after the events (releases) or -1 (presses and
    // moves, which report the touches of the call).
    void SendTouches(const TTouch* touches, int count, std::uint32_t action, int held = -1);
    void SendPointer(const TTouch& touch, std::uint32_t action, std::uint32_t button, std::uint32_t buttons);
    void CopyOut();
    int FieldLength() const;

    bool mIsOk = false;
    bool mSecondaryDown = false;
    bool mHasOverlay = false;
    bool mHasWebView = false;
    bool mFieldShown = false;
    bool mEditing = false;
    char* mOutput = nullptr;
    int mOutputSize = 0;
    bool mQueryFinished = true;
    bool mIsNumeric = false;
    bool mSecure = false;
    int mMode = input::eTextInputText;
    float mRenderFactor = 1.0f;
    float mOverlayRotation = 0.0f;
    int mSelStart = 0;
    int mSelLength = 0;
    input::TQueryParams mFrame; // position, size and opacity of the field
    const CReferenceResolution* mReference = nullptr;
    char mFieldText[kMaxFieldText] = {};
};

} // namespace qor::sal::app
