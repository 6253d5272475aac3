// The stock text entry box (see CTextEntryBox.h).
#include "gui/widgets/CTextEntryBox.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "gui/base/CContext.h"
#include "gui/base/CText.h"
#include "gui/base/CTextGen.h"
#include "gui/base/CTextProvider.h"
#include "gui/base/CCanvas.h"
#include "gui/guiGID.h"
#include "gui/input/TextInput.h"

namespace qor::gui {

namespace {

// Links a text input object to a drawn box with a blinking cursor. Keys and characters go to
// mInput; each tick copies its text and cursor into mText and mCursorIndex and requests a redraw
// when they changed. The redraw then takes mText over as mDrawnText, writes it to the bound
// properties and renders it. A click starts the input's query and shifts the layout until a tick
// finds the input inactive. mInput is null if its allocation failed, so its uses are guarded.
constexpr int kTextBoxWidth = 512;
constexpr int kTextBoxHeight = 32;
constexpr unsigned kBlinkCycleMs = 2000;
constexpr unsigned kBlinkHiddenMs = 500;
// The GUI system's fixed logic step: OnTick runs once per step.
constexpr unsigned kTickMs = 33;

// A real truncated towards zero into [0, limit]; NaN gives 0.
unsigned TruncatedCount(float value, unsigned limit)
{
    if (!(value > 0.0f)) return 0;
    if (value >= static_cast<float>(limit)) return limit;
    return static_cast<unsigned>(value);
}

// Infinity and NaN give 0. The bound 2147483520 is the largest float below 2^31, so the cast stays
// within int.
int TruncatedInt(float value)
{
    if (!std::isfinite(value)) return 0;
    if (value >= 2147483520.0f) return 2147483520;
    if (value <= -2147483520.0f) return -2147483520;
    return static_cast<int>(value);
}

// A null text leaves the target empty.
void Assign(dtl::string& target, const char* text)
{
    target.clear();
    target.append(text ? text : "");
}

bool Same(const dtl::string& a, const dtl::string& b) { return std::strcmp(a.c_str(), b.c_str()) == 0; }

} // namespace

CControl* CreateEntryBox() { return new (std::nothrow) CTextEntryBox; }

CTextEntryBox::CTextEntryBox() : mInput(new (std::nothrow) CTextInput)
{
    if (mInput) {
        // A first limit, replaced when Init reads the one from the layout.
        mInput->SetMaxLength(static_cast<int>(kInitialMaxChars));
        mInput->Begin();
    }
}

CTextEntryBox::~CTextEntryBox()
{
    if (mInput) {
        // Matches the Begin of the constructor and has to come before the delete.
        mInput->End();
        delete mInput;
    }
}

void CTextEntryBox::RegisterProperties()
{
    CControl::RegisterProperties();
    RegisterProperty(ePropText, gid_text, TextId());
    RegisterProperty(ePropMaxChars, StrId("maxchars"), 10.0f);
    RegisterProperty(ePropQueryText, StrId("s60_query"), TextId());
    RegisterProperty(ePropOffsetOnActive, StrId("offset_on_active"), 0.0f);
    RegisterProperty(ePropBorderSize, StrId("bordersize"), 0.0f);
    RegisterProperty(ePropMode, gid_mode, StrId(gid_default));
    RegisterProperty(ePropNonEmpty, StrId("nonempty"), 0.0f);
    RegisterProperty(ePropDoubleResFont, StrId("double_res_font"), true);
}

void CTextEntryBox::DefaultValues() { SetPropertyBool(ePropFocusable, true); }

void CTextEntryBox::Init(const res::CResLock& resource, CContext* context, CGameDataManager* gameDataManager)
{
    CControl::Init(resource, context, gameDataManager);
    mCursorIndex = 0;
    mBlinkTime = 0;
    mCursorOn = true;
    Assign(mText, GetPropertyTextId(ePropText).c_str());
    // The platform copies the typed text into a 128-byte buffer: a longer
    // limit from the layout would promise what it cannot hold.
    mMaxChars = TruncatedCount(GetPropertyTReal(ePropMaxChars), CTextInput::kMaxLength);
    if (mInput) {
        // Set before the text, so that the text arrives under the layout's limit and not the
        // constructor's.
        mInput->SetMaxLength(static_cast<int>(mMaxChars));
        mInput->SetText(mText.c_str());
        mInput->SetQueryText(GetVisiblePropertyTextId(ePropQueryText).c_str());
        mInput->SetParent(this);
    }
    mActive = false;
}

bool CTextEntryBox::OnMouseClick(int, int)
{
    if (mInput) {
        const StrId mode = GetPropertyStrId(ePropMode);
        // A mode name that matches none of these leaves the input's mode as it was.
        if (mode == StrId(gid_default))
            mInput->SetMode(sal::input::eTextInputText);
        else if (mode == StrId(gid_numeric))
            mInput->SetMode(sal::input::eTextInputNumber);
        else if (mode == StrId(gid_email))
            mInput->SetMode(sal::input::eTextInputEmail);
        else if (mode == StrId(gid_password))
            mInput->SetMode(sal::input::eTextInputPassword);
    }
    OffsetLayout(0, TruncatedInt(GetPropertyTReal(ePropOffsetOnActive)));
    if (mInput) (void)mInput->DoQuery();
    // Set whatever the query returned; if the input did not become active, the next tick clears it
    // and resets the layout offset.
    mActive = true;
    return true;
}

bool CTextEntryBox::OnKeyPress(vyn::input::EKeyCode key)
{
    const auto code = static_cast<std::uint32_t>(key);
    // Handled ahead of mInput, which therefore does not see the press of these two keys.
    if (code == 16u || code == 19u) {
        RaiseLayoutAction(StrId("Done"));
        return true;
    }
    if (mInput && mInput->OnKeyPress(key)) {
        mBlinkTime = 0;
        return true;
    }
    return CControl::OnKeyPress(key);
}

bool CTextEntryBox::OnKeyRelease(vyn::input::EKeyCode key)
{
    if (mInput && mInput->OnKeyRelease(key)) {
        mBlinkTime = 0;
        return true;
    }
    return CControl::OnKeyRelease(key);
}

bool CTextEntryBox::OnChar(unsigned ch)
{
    // The blink restarts even if the input refuses the character.
    mBlinkTime = 0;
    return mInput && mInput->OnChar(ch);
}

void CTextEntryBox::OnTick()
{
    // Never 0 here: a blink time of 0 means "start the cycle".
    mStepTime += kTickMs;
    const unsigned now = mStepTime;
    // True once per query, on the first tick after the input stopped being active.
    if (mActive && (!mInput || !mInput->IsActive())) {
        mActive = false;
        OffsetLayout(0, 0);
    }
    bool blinked = false;
    if (mInput && mInput->ShouldDisplayCursor()) {
        // A cycle begins with the cursor hidden. In steps of 33 ms it appears after 16 ticks, as
        // 528 is the first step above 500, and the cycle restarts after 61 ticks, at 2013 ms.
        if (mBlinkTime == 0 || now > mBlinkTime + kBlinkCycleMs) {
            mBlinkTime = now;
            mCursorOn = false;
            blinked = true;
        } else if (now > mBlinkTime + kBlinkHiddenMs && !mCursorOn) {
            mCursorOn = true;
            blinked = true;
        }
    }
    if (mInput) {
        // Update comes first, so the text and cursor read below are this tick's.
        mInput->Update();
        Assign(mText, mInput->GetText());
    }
    int cursor = mInput ? mInput->GetCursorX() : 0;
    // The cursor is kept within 0 and the text's length because Redraw uses it as a byte index
    // into the text.
    if (cursor < 0) cursor = 0;
    if (static_cast<unsigned>(cursor) > mText.length()) cursor = static_cast<int>(mText.length());
    if (!Same(mText, mDrawnText) || cursor != mCursorIndex) {
        // Clearing makes Redraw render even if only the cursor moved. An empty mText must skip
        // this: both strings would then be equal, and Redraw would keep the sprite of the old
        // text.
        if (!mText.empty()) mDrawnText.clear(); // the next redraw renders the text again
        mCursorIndex = cursor;
        mRedrawRequested = true;
    } else if (blinked) {
        // A blink leaves mDrawnText alone, so the redraw reuses the sprite.
        mRedrawRequested = true;
    }
}

dtl::string CTextEntryBox::ShownText() const
{
    if (!(GetPropertyStrId(ePropMode) == StrId(gid_password))) return mDrawnText;
    dtl::string masked;
    // One star per byte, not per character, so the byte-based mCursorIndex points to the same
    // place in the masked text.
    for (std::uint32_t i = 0; i < mDrawnText.length(); ++i) masked.append("*");
    return masked;
}

void CTextEntryBox::Redraw(CCanvas* canvas)
{
    if (!canvas) return;
    const float alpha = GetVisiblePropertyTReal(ePropAlpha) * 0.7f;
    const GVec2<float> size = GetVisibleSize();
    const float b = GetVisiblePropertyTReal(ePropBorderSize);
    const gal::TColor white(1, 1, 1, alpha);
    canvas->Clear();
    canvas->DrawRect(b, b, size.x - 2 * b, size.y - 2 * b, white);
    if (b > 0.0f) {
        canvas->DrawRect(0, 0, b, size.y, white);
        canvas->DrawRect(0, 0, size.x, b, white);
        canvas->DrawRect(size.x - b, 0, b, size.y, white);
        canvas->DrawRect(0, size.y - b, size.x, b, white);
    }
    // The text starts at x = 10, so taking off 20 leaves an equal margin on the right: a box 200
    // wide shows 180.
    const int visibleWidth = TruncatedInt(size.x - 20.0f);
    const GVec2<int> drawnBox(visibleWidth, kTextBoxHeight);
    const GVec2<int> box(kTextBoxWidth, kTextBoxHeight);
    // A change of the visible width also counts, not only a new text.
    const bool render = !Same(mText, mDrawnText) || !(mDrawnBox.x == drawnBox.x && mDrawnBox.y == drawnBox.y);
    if (render) {
        // The text reaches its bindings even where no text can be drawn.
        mDrawnText = mText;
        mDrawnBox = drawnBox;
        SetPropertyTextId(ePropText, TextId(mText.c_str()));
        SetPropertyTReal(ePropNonEmpty, mText.empty() ? 0.0f : 1.0f, true);
    }
    CTextProvider* provider = mContext ? mContext->mTextProvider : nullptr;
    if (!provider) return;
    // The provider is shared, so the black set here is put back to white at the end. Any new
    // return after this line has to do the same.
    provider->mColor = gal::TColor(0, 0, 0, 1);
    if (render) provider->SetFont(0);
    const dtl::string shown = ShownText();
    GVec2<int> textSize(0, 0);
    const bool twice = DoubleResolutionSprites(mContext);
    // Generated at each redraw because the cursor is measured from it; the sprite is only rebuilt
    // when render is set.
    const CTextGen gen = provider->CreateTextGen(reinterpret_cast<const unsigned char*>(shown.c_str()), box,
                                                 eTextAlignLeft, eTextEffectNone, &textSize, twice);
    if (render) mSprite = gen.IsEmpty() ? gfxGuiSpriteDesc() : gen.CreateSprite(canvas->GetContext(), false);

    CText text;
    int overflow = 0;
    GVec2<int> cursor(0, 0);
    if (gen.GenerateText(text)) {
        // The part that does not fit: a text 260 wide with 180 visible overflows by 80.
        overflow = text.GetWidth() - visibleWidth;
        if (overflow < 0) overflow = 0;
        if (mCursorIndex != 0 || !mText.empty()) {
            // The cursor index counts bytes before the cursor: it points at
            // the cursor's character, or at the end of the text.
            const unsigned char* start = text.GetText();
            const std::size_t length = std::strlen(reinterpret_cast<const char*>(start));
            const std::size_t index = static_cast<std::size_t>(mCursorIndex);
            if (index < length) {
                GVec2<int> min(0, 0);
                GVec2<int> max(0, 0);
                text.GetCharacterPosition(start + index, &min, &max);
                cursor = min;
            } else {
                cursor = GVec2<int>(text.GetWidth(), 0);
            }
            // The generator worked at twice the size, while the cursor is drawn in
            // single-resolution units.
            if (twice) cursor = GVec2<int>(cursor.x / 2, cursor.y / 2);
        }
    }
    mCursorPos = cursor;
    int offset = overflow;
    // Normally the end of the text is shown. A cursor left of that part pulls the view back and
    // keeps 18 units of text before it: with overflow 80 and the cursor at 50, offset is 32 and
    // the cursor is drawn at 28. A cursor at 5 would give -13, so offset becomes 0.
    if (overflow > cursor.x) {
        offset = cursor.x - 18;
        if (offset < 0) offset = 0;
    }
    if (!mSprite.mTexture.IsEmpty()) canvas->DrawSprite(static_cast<float>(10 - offset), 6.0f, mSprite, white, 0.0f);
    if (IsFocused() && mCursorOn && mInput && mInput->ShouldDisplayCursor())
        canvas->DrawRect(static_cast<float>(cursor.x + 10 - offset), static_cast<float>(cursor.y + 4), 2.0f, 24.0f,
                         gal::TColor(0, 0, 0, alpha));
    provider->mColor = gal::TColor(1, 1, 1, 1);
}

} // namespace qor::gui
