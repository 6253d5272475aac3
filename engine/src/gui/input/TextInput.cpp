// The text input over the platform's text query.
#include "gui/input/TextInput.h"

#include "dtl/string.h"
#include "dtl/vector.h"
#include "gui/base/CControl.h"
#include "sal/libc/stringOps.h"
#include "vyn/mem/memory.h"

namespace qor::gui {

struct CTextInput::TImpl {
    dtl::vector<std::uint32_t> mChars;
    int mCursor = 0;
    int mSelectionX = 0;
    int mSelectionLength = 0;
    dtl::string mUtf8;
    int mMaxLength = 0;
    dtl::string mQueryText;
    CControl* mParent = nullptr;
    bool mQueryActive = false;
    bool mDoubleResFont = true;
    char mOutput[kOutputSize] = {};
    sal::input::ETextInputMode mMode = sal::input::eTextInputText;
};

namespace {

// Bytes of one code point in UTF-8 (the low 21 bits of larger values).
int EncodedSize(std::uint32_t c)
{
    if (c < 0x80u) return 1;
    if (c < 0x800u) return 2;
    if (c < 0x10000u) return 3;
    return 4;
}

// Writes `c` into `out` (room for 4 bytes); returns the bytes written.
int Encode(std::uint32_t c, char* out)
{
    const int n = EncodedSize(c);
    switch (n) {
    case 1: out[0] = static_cast<char>(c); break;
    case 2:
        out[0] = static_cast<char>(0xC0u | (c >> 6));
        out[1] = static_cast<char>(0x80u | (c & 0x3Fu));
        break;
    case 3:
        out[0] = static_cast<char>(0xE0u | (c >> 12));
        out[1] = static_cast<char>(0x80u | ((c >> 6) & 0x3Fu));
        out[2] = static_cast<char>(0x80u | (c & 0x3Fu));
        break;
    default:
        out[0] = static_cast<char>(0xF0u | ((c >> 18) & 0x07u));
        out[1] = static_cast<char>(0x80u | ((c >> 12) & 0x3Fu));
        out[2] = static_cast<char>(0x80u | ((c >> 6) & 0x3Fu));
        out[3] = static_cast<char>(0x80u | (c & 0x3Fu));
        break;
    }
    return n;
}

const char* OrEmpty(const dtl::string& s) { return s.empty() ? "" : s.c_str(); }

} // namespace

CTextInput::CTextInput() { mImpl = vyn::mem::New<TImpl>(); }

CTextInput::~CTextInput() { vyn::mem::Delete(mImpl); }

void CTextInput::SetMaxLength(int maxLength)
{
    if (!mImpl) return;
    // The platform writes up to this many characters into mOutput.
    mImpl->mMaxLength = maxLength < 0 ? 0 : (maxLength > kMaxLength ? kMaxLength : maxLength);
}

int CTextInput::GetMaxLength() const { return mImpl ? mImpl->mMaxLength : 0; }

void CTextInput::SetParent(CControl* parent)
{
    if (mImpl) mImpl->mParent = parent;
}

void CTextInput::SetMode(sal::input::ETextInputMode mode)
{
    if (mImpl) mImpl->mMode = mode;
}

sal::input::ETextInputMode CTextInput::GetMode() const { return mImpl ? mImpl->mMode : sal::input::eTextInputText; }

void CTextInput::SetDoubleResFont(bool doubleRes)
{
    if (mImpl) mImpl->mDoubleResFont = doubleRes;
}

void CTextInput::SetQueryText(const char* utf8)
{
    if (!mImpl) return;
    mImpl->mQueryText.clear();
    mImpl->mQueryText.append(utf8 ? utf8 : "");
}

void CTextInput::SetText(const char* utf8)
{
    if (!mImpl) return;
    const char* text = utf8 ? utf8 : "";
    const unsigned length = sal::StrLength(text);
    TImpl& d = *mImpl;
    d.mChars.clear();
    (void)d.mChars.reserve(length);
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    bool ended = false;
    while (!ended && *p) {
        const unsigned lead = *p++;
        std::uint32_t c;
        int follow;
        if (lead < 0x80u) {
            c = lead;
            follow = 0;
        } else if ((lead & 0xE0u) == 0xC0u) {
            c = lead & 0x1Fu;
            follow = 1;
        } else if ((lead & 0xF0u) == 0xE0u) {
            c = lead & 0x0Fu;
            follow = 2;
        } else if ((lead & 0xF8u) == 0xF0u) {
            c = lead & 0x07u;
            follow = 3;
        } else {
            c = '?';
            follow = 0;
        }
        for (int i = 0; i < follow; ++i) {
            // A terminator where a continuation is due ends the text after
            // this code point; it is never read past.
            const unsigned next = ended ? 0u : *p;
            if (next == 0)
                ended = true;
            else
                ++p;
            c = (c << 6) | (next & 0x3Fu);
        }
        // An overlong zero (C0 80) or a lone lead at the end decodes to 0,
        // which would end the text when encoded again and leave the cursor
        // past it.
        if (c == 0) c = '?';
        if (!d.mChars.push_back(c)) break;
    }
    d.mCursor = static_cast<int>(d.mChars.size());
    d.mSelectionX = d.mCursor;
    d.mSelectionLength = 0;
    d.mUtf8.clear();
    d.mUtf8.append(text, length);
    (void)d.mUtf8.AddNULL();
}

const char* CTextInput::GetText()
{
    if (!mImpl) return "";
    TImpl& d = *mImpl;
    d.mUtf8.clear();
    if (d.mChars.empty()) return "";
    for (std::uint32_t c : d.mChars) {
        char bytes[4];
        d.mUtf8.append(bytes, static_cast<std::uint32_t>(Encode(c, bytes)));
    }
    (void)d.mUtf8.AddNULL();
    return d.mUtf8.c_str();
}

int CTextInput::GetCursorX() const
{
    if (!mImpl) return 0;
    int bytes = 0;
    for (int i = 0; i < mImpl->mCursor && i < static_cast<int>(mImpl->mChars.size()); ++i)
        bytes += EncodedSize(mImpl->mChars[static_cast<std::uint32_t>(i)]);
    return bytes;
}

int CTextInput::GetSelectionX() const { return mImpl ? mImpl->mSelectionX : 0; }

int CTextInput::GetSelectionLength() const { return mImpl ? mImpl->mSelectionLength : 0; }

int CTextInput::GetLength() const { return mImpl ? static_cast<int>(mImpl->mChars.size()) : 0; }

void CTextInput::FillPlacement(sal::input::TQueryParams& params) const
{
    const CControl* parent = mImpl->mParent;
    if (parent) {
        const GVec2<float> pos = parent->GetVisiblePosition();
        const GVec2<float> size = parent->GetVisibleSize();
        params.mX = static_cast<int>(pos.x);
        params.mY = static_cast<int>(pos.y);
        params.mWidth = static_cast<int>(size.x);
        params.mHeight = static_cast<int>(size.y);
    }
    // The field cannot follow an animation smoothly: it hides until the
    // control has arrived.
    params.mAlpha = !parent || parent->IsAnimationFinished() ? 1.0f : 0.0f;
}

bool CTextInput::DoQuery()
{
    if (!mImpl) return false;
    TImpl& d = *mImpl;
    sal::input::TQueryParams params;
    params.mQueryText = OrEmpty(d.mQueryText);
    params.mText = OrEmpty(d.mUtf8);
    FillPlacement(params);
    params.mOutput = d.mOutput;
    params.mOutputSize = d.mMaxLength + 1; // the characters and their terminating zero
    params.mMode = d.mMode;
    params.mDoubleResFont = d.mDoubleResFont;
    // A text longer than the buffer leaves it as it was; the field still
    // starts with the whole text.
    (void)sal::StrCopy(d.mOutput, kOutputSize, params.mText);
    (void)sal::input::RequestString(&params);
    d.mQueryActive = true;
    return true;
}

void CTextInput::Update()
{
    if (!mImpl) return;
    TImpl& d = *mImpl;
    const char* current = GetText();
    const char* typed = sal::input::QueryUserString();
    const bool finished = sal::input::IsQueryFinished();
    // Moving the field while the player types into it would throw the
    // typing off: it is placed only in a quiet tick.
    if (sal::StrCompare(current, typed) == 0) {
        sal::input::TQueryParams params;
        FillPlacement(params);
        if (finished) params.mX = 1024; // a left-over field lies off the screen
        (void)sal::input::UpdateQuery(&params);
    }
    if (d.mQueryActive) {
        SetText(d.mOutput);
        if (finished) d.mQueryActive = false;
    }
}

bool CTextInput::IsActive() const { return (mImpl && mImpl->mQueryActive) || !sal::input::IsQueryFinished(); }

void CTextInput::End()
{
    if (mImpl && mImpl->mQueryActive) sal::input::FinishQuery();
}

} // namespace qor::gui
