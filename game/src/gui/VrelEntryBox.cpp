// The entry box over the platform's text field.
#include "gui/VrelEntryBox.h"

#include <new>

#include "gui/base/CCanvas.h"
#include "gui/base/CContext.h"
#include "gui/base/CText.h"
#include "gui/base/CTextProvider.h"
#include "gui/guiGID.h"
#include "gui/input/TextInput.h"
#include "sal/display/CReferenceResolution.h"

namespace qor::gui {

using namespace gamewidgets;

namespace {

constexpr unsigned kKeyOk = 16;
constexpr unsigned kKeyLeftSoft = 19;
const gal::TColor kInvisible(1, 1, 1, 0);

// UTF-8 continuation bytes are 0x80 to 0xBF. In "é", stored as C3 A9, C3 masks to C0 and starts
// the character, A9 masks to 80 and continues it.
bool IsContinuation(unsigned char c) { return (c & 0xC0u) == 0x80u; }

// The characters of a UTF-8 text (bytes that start one).
unsigned CharacterCount(const std::string& text)
{
    unsigned count = 0;
    for (const char c : text)
        if (!IsContinuation(static_cast<unsigned char>(c))) ++count;
    return count;
}

} // namespace

CControl* CreateVrelEntryBox(void* services)
{
    return new (std::nothrow) CVrelEntryBox(static_cast<const TGameWidgetServices*>(services));
}

CVrelEntryBox::CVrelEntryBox(const TGameWidgetServices* services) : mServices(services)
{
    mTextInput = new (std::nothrow) CTextInput;
    if (!mTextInput) return;
    mTextInput->SetMaxLength(kInitialMaxChars);
    mTextInput->Begin();
}

CVrelEntryBox::~CVrelEntryBox()
{
    if (mTextInput) {
        mTextInput->End();
        delete mTextInput;
    }
}

void CVrelEntryBox::RegisterProperties()
{
    CTextEntryBox::RegisterProperties();
    RegisterProperty(ePropOnlyNumbers, StrId("only_numbers"), false);
    RegisterProperty(ePropSound, StrId("sound"), StrId(""));
}

void CVrelEntryBox::DefaultValues() { SetPropertyBool(ePropFocusable, true); }

// Passes the "mode" property on to the text field. A value outside the four handled here leaves
// the field in the mode it already had. Init and OnMouseClick call this before StartEntry, so a
// changed property takes effect with the next entry.
void CVrelEntryBox::ApplyMode()
{
    if (!mTextInput) return;
    const StrId mode = GetPropertyStrId(ePropMode);
    if (mode == StrId(gid_default))
        mTextInput->SetMode(sal::input::eTextInputText);
    else if (mode == StrId(gid_numeric))
        mTextInput->SetMode(sal::input::eTextInputNumber);
    else if (mode == StrId(gid_email))
        mTextInput->SetMode(sal::input::eTextInputEmail);
    else if (mode == StrId(gid_password))
        mTextInput->SetMode(sal::input::eTextInputPassword);
}

// Opens one entry and allows one more "Done". The result of DoQuery is ignored: if the field does
// not become active, the next OnTick finds it inactive while mQueryRunning is set and closes the
// entry there.
void CVrelEntryBox::StartEntry()
{
    if (!mTextInput) return;
    (void)mTextInput->DoQuery();
    mQueryRunning = true;
    mDoneRaised = false;
}

void CVrelEntryBox::RaiseDone()
{
    if (mDoneRaised) return;
    mDoneRaised = true;
    RaiseLayoutAction(StrId("Done"));
}

void CVrelEntryBox::Init(const res::CResLock& resource, CContext* context, CGameDataManager* gameDataManager)
{
    CControl::Init(resource, context, gameDataManager);
    mLastCursor = 0;
    mEnteredText = GetPropertyTextId(ePropText).c_str();
    const float maxChars = GetPropertyTReal(ePropMaxChars);
    // Both limits are tested before the cast, which has no defined result for a float outside
    // int's range. 12.7 gives 12, a huge value gives kMaxLength, and zero, a negative number or
    // NaN gives 0.
    mMaxChars = maxChars > 0.0f ? (maxChars < static_cast<float>(CTextInput::kMaxLength) ? static_cast<int>(maxChars)
                                                                                         : CTextInput::kMaxLength)
                                : 0;
    if (!mTextInput) return;
    mTextInput->SetMaxLength(mMaxChars);
    mTextInput->SetText(mEnteredText.c_str());
    mTextInput->SetQueryText(GetVisiblePropertyTextId(ePropQueryText).c_str());
    mTextInput->SetParent(this);
    mQueryRunning = false;
    ApplyMode();
    StartEntry();
}

bool CVrelEntryBox::OnMouseClick(int, int)
{
    ApplyMode();
    PlaySound(mServices, GetPropertyStrId(ePropSound));
    const float offset = GetPropertyTReal(ePropOffsetOnActive);
    // An offset outside the range, or NaN, counts as 0; -120.5 becomes -120. OnTick or OnKeyPress
    // sets the offset back to 0 when the entry ends.
    OffsetLayout(0, offset > -65536.0f && offset < 65536.0f ? static_cast<int>(offset) : 0);
    StartEntry();
    return true;
}

void CVrelEntryBox::OnTick()
{
    if (!mTextInput) return;
    // The end of the entry is found by polling: the field has gone inactive while the flag is
    // still set. Clearing the flag makes this happen once per entry.
    if (mQueryRunning && !mTextInput->IsActive()) {
        mQueryRunning = false;
        OffsetLayout(0, 0);
        RaiseDone();
    }
    mTextInput->Update();
    mEnteredText = mTextInput->GetText();
    int cursor = mTextInput->GetCursorX();
    const int length = static_cast<int>(mEnteredText.size());
    cursor = cursor < 0 ? 0 : (cursor > length ? length : cursor);
    if (mEnteredText == mShownText && cursor == mLastCursor) {
        if (!mEnteredText.empty()) mShownText.clear();
        return;
    }
    // Dropping the shown text makes the next Redraw see a change and write the text back. An empty
    // entry must leave it alone: with "abc" shown and the field cleared, the two differ already,
    // and clearing both would hide the change.
    if (!mEnteredText.empty()) mShownText.clear();
    mLastCursor = cursor;
    mRedrawRequested = true;
}

// Counts the characters that start before the cursor and takes the last of them. For "aéb" (bytes
// 61 C3 A9 62) and cursor 3, two characters start before it, so the result is 1, the "é".
unsigned CVrelEntryBox::CaretCharacter(const std::string& text, int cursor)
{
    const unsigned characters = CharacterCount(text);
    if (characters == 0) return 0;
    unsigned before = 0;
    const int bytes = cursor < static_cast<int>(text.size()) ? cursor : static_cast<int>(text.size());
    for (int i = 0; i < bytes; ++i)
        if (!IsContinuation(static_cast<unsigned char>(text[static_cast<unsigned>(i)]))) ++before;
    const unsigned index = before > 0 ? before - 1 : 0;
    return index < characters ? index : characters - 1;
}

void CVrelEntryBox::Redraw(CCanvas* canvas)
{
    if (!canvas) return;
    canvas->Clear();
    const GVec2<float> size = GetVisibleSize();
    const float w = size.x;
    const float h = size.y;
    const float b = GetPropertyTReal(ePropBorderSize);
    canvas->DrawRect(b, b, w - 2 * b, h - 2 * b, kInvisible);
    if (b > 0.0f) {
        canvas->DrawRect(0, 0, b, h, kInvisible);
        canvas->DrawRect(0, 0, w, b, kInvisible);
        canvas->DrawRect(w - b, 0, b, h, kInvisible);
        canvas->DrawRect(0, h - b, w, b, kInvisible);
    }
    CTextProvider* provider = mContext ? mContext->mTextProvider : nullptr;
    // The colour sits on the context's provider, so it outlives this call; the last line of the
    // method sets it to white.
    if (provider) provider->mColor = gal::TColor(0, 0, 0, 1);
    const GVec2<int> box(Side(w - 2), kTextBoxHeight);
    const bool password = GetPropertyStrId(ePropMode) == StrId(gid_password);
    CTextGen gen;
    if (mEnteredText != mShownText || mShownBox.x != box.x || mShownBox.y != box.y) {
        mShownText = mEnteredText;
        mShownBox = box;
        // An empty text is never written back: clearing the field keeps the
        // last text the player gave.
        if (!mShownText.empty()) SetPropertyTextId(ePropText, TextId(mShownText.c_str()));
        // Comes after the property was written, so "text" holds the real characters and just the
        // drawn copy becomes stars. One star stands for one character, not one byte: "né" has
        // three bytes and gives two.
        if (password) mShownText.assign(CharacterCount(mShownText), '*');
        if (provider) {
            provider->SetFont(0);
            gen = provider->CreateTextGen(reinterpret_cast<const unsigned char*>(mShownText.c_str()),
                                          GVec2<int>(kTextBoxWidth, kTextBoxHeight), eTextAlignLeft, eTextEffectNone,
                                          nullptr, false);
            mTextSprite = gen.IsEmpty() ? gfxGuiSpriteDesc() : gen.CreateSprite(mContext, false);
        }
    } else if (provider) {
        // The sprite can be kept, but the caret and the overflow are measured from the generated
        // text, so that is made again.
        gen = provider->CreateTextGen(reinterpret_cast<const unsigned char*>(mShownText.c_str()),
                                      GVec2<int>(kTextBoxWidth, kTextBoxHeight), eTextAlignLeft, eTextEffectNone,
                                      nullptr, false);
    }
    mCaretPos = GVec2<int>(0, 0);
    int overflow = 0;
    CText text;
    if (!gen.IsEmpty() && gen.GenerateText(text)) {
        overflow = text.GetWidth() - (box.x);
        if (overflow < 0) overflow = 0;
        if (!(mLastCursor == 0 && mShownText.empty())) {
            // The character before the cursor, counted in characters of the
            // shown text (stars in password mode), never past its end.
            const unsigned index = CaretCharacter(mShownText, mLastCursor);
            const unsigned char* ch = text.GetText();
            // Stops on the first byte of the wanted character: n grows when the following byte
            // starts one. For "aéb" and index 2, stepping from "a" gives 1, from C3 nothing, from
            // A9 gives 2, and ch ends on "b".
            for (unsigned n = 0; *ch && n < index; ++ch)
                if (!IsContinuation(ch[1])) ++n;
            GVec2<int> min(0, 0);
            GVec2<int> max(0, 0);
            text.GetCharacterPosition(ch, &min, &max);
            mCaretPos = min;
            if (DoubleResolutionSprites(mContext)) mCaretPos = GVec2<int>(min.x / 2, min.y / 2);
        }
    }
    // Shows the end of a text that is too long, unless that would push the caret out on the left.
    // With an overflow of 62, a caret at 100 scrolls by 62, a caret at 40 by 22, which keeps 18
    // pixels before it in view, and a caret at 10 by 0.
    if (overflow > mCaretPos.x) {
        mScroll = mCaretPos.x - 18;
        if (mScroll < 0) mScroll = 0;
    } else {
        mScroll = overflow;
    }
    canvas->DrawSprite(static_cast<float>(10 - mScroll), 6, mTextSprite, kInvisible, 0.0f);
    if (provider) provider->mColor = gal::TColor(1, 1, 1, 1);
}

bool CVrelEntryBox::OnKeyPress(vyn::input::EKeyCode key)
{
    const unsigned code = static_cast<unsigned>(key);
    if (code == kKeyOk || code == kKeyLeftSoft) {
        // Return ends the entry, as a user's would; its end raises nothing more.
        RaiseDone();
        mShownText.clear();
        if (mQueryRunning && mTextInput) {
            mTextInput->Update();
            mTextInput->End();
            // The entry is closed here, so OnTick must not find the flag set on an inactive field
            // and close it a second time.
            mQueryRunning = false;
            OffsetLayout(0, 0);
        }
        return true;
    }
    if (mTextInput && mTextInput->OnKeyPress(key)) return true;
    return CControl::OnKeyPress(key);
}

bool CVrelEntryBox::OnKeyRelease(vyn::input::EKeyCode key)
{
    if (mTextInput && mTextInput->OnKeyRelease(key)) return true;
    return CControl::OnKeyRelease(key);
}

bool CVrelEntryBox::OnChar(unsigned ch) { return mTextInput ? mTextInput->OnChar(ch) : false; }

} // namespace qor::gui
