#pragma once
// The text-editing object behind a GUI text control, on a platform where the
// text is typed into a field the platform owns (sal/textinput/TextQuery.h):
// it keeps the text as code points with a cursor, converts it from and to
// UTF-8, opens the platform's query over the control that owns it, keeps
// the field placed over that control while it moves or animates (and
// transparent while it animates), and takes the typed text back on every
// tick. It draws no cursor: the platform's field shows one.
//
// Lengths. The platform copies the typed text into a 128-byte buffer of
// this object; the query's length limit is therefore held to at most 127
// characters whatever SetMaxLength is asked.
//
// Decoding is lenient and never reads past the terminating zero: a stray
// lead byte (10xxxxxx, 11111xxx) becomes '?'; a zero where a continuation
// byte is due ends the text after that code point. A sequence that decodes
// to code point 0 (an overlong C0 80, a lone lead before the terminator)
// becomes '?' as well, so the text never holds a zero that would cut it.
//
// Main thread only. The owner calls End before it destroys the object.
#include <cstdint>

#include "sal/textinput/TextQuery.h"

// The application framework's key codes (vyn/InputEvents.h), which the
// GUI library does not link: declared by their type alone.
namespace qor::vyn::input {
enum EKeyCode : std::uint32_t;
}

namespace qor::gui {

class CControl;

class CTextInput {
public:
    // Bytes of the buffer the platform writes the typed text into.
    static constexpr int kOutputSize = 128;
    // The longest query the buffer holds (its terminator takes one byte).
    static constexpr int kMaxLength = kOutputSize - 1;

    // Empty text; cursor, selection, maximum length and mode 0; the
    // double-resolution font flag set. When the runtime allocator has no
    // room the object is inert: texts read empty and no query opens.
    CTextInput();
    // Frees the text; a running query is not closed (call End first).
    ~CTextInput();
    CTextInput(const CTextInput&) = delete;
    CTextInput& operator=(const CTextInput&) = delete;

    // Negative lengths count as 0, lengths above kMaxLength as kMaxLength.
    void SetMaxLength(int maxLength);
    int GetMaxLength() const;
    // The control the field is placed over (not owned; null: none, the
    // field then sits at (0, 0) with no size).
    void SetParent(CControl* parent);
    void SetMode(sal::input::ETextInputMode mode);
    sal::input::ETextInputMode GetMode() const;
    void SetDoubleResFont(bool doubleRes);
    // The prompt the field shows while it is empty; null is the empty text.
    void SetQueryText(const char* utf8);

    // Decodes `utf8` (null: the empty text) into the code points; the cursor
    // goes to the end, the selection starts there with length 0.
    void SetText(const char* utf8);
    // SetText("").
    void Begin() { SetText(""); }
    // The text as UTF-8, encoded anew; valid until the next call that
    // changes the text. Never null.
    const char* GetText();
    // UTF-8 bytes of the code points before the cursor.
    int GetCursorX() const;
    int GetSelectionX() const;
    int GetSelectionLength() const;
    // Code points of the text.
    int GetLength() const;

    // Opens the platform's query over the parent with the prompt, the
    // current text, the mode and the length limit; true (false only for an
    // inert object, which opens nothing).
    bool DoQuery();
    // Once per tick: takes the field's text while a query of this object
    // runs, and places the field over the parent when nothing was typed
    // since the last tick.
    void Update();
    // A query of this object has not been seen finished, or any platform
    // query is open.
    bool IsActive() const;
    // Closes the platform query when this object opened one.
    void End();

    // The platform field takes all typing.
    bool OnKeyPress(vyn::input::EKeyCode) { return false; }
    bool OnChar(unsigned) { return false; }
    // Key 40 (the platform's done key) is taken; nothing else.
    bool OnKeyRelease(vyn::input::EKeyCode key) { return static_cast<std::uint32_t>(key) == 40u; }
    bool ShouldDisplayCursor() const { return false; }

private:
    struct TImpl;
    // The parameters of the field over the parent, at `alpha`.
    void FillPlacement(sal::input::TQueryParams& params) const;

    TImpl* mImpl = nullptr;
};

} // namespace qor::gui
