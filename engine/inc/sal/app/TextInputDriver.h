#pragma once
// Between the platform's keyboard and the view's text field: typed text and
// the two editing keys go into the field while it edits, and the platform's
// text input (its keyboard or input method) is started, placed and stopped
// with the field. The platform side is an ITextInputBackend: SDL's text
// input in the shell (sdl/SdlTextInput.h), a scripted one in tests and CI
// (ScriptedTextInput.h), so the same routing runs with or without a window.
//
// What the field accepts (printable codes 32 to 127, digits in a numeric
// query, nothing more once it holds the query's output size) is the view's
// rule (GLView.h); the driver adds none of its own. Main thread only.
#include "sal/app/GLView.h"

namespace qor::sal::app {

// A rectangle in window coordinates (pixels of the drawable).
struct TTextInputRect {
    int mX = 0;
    int mY = 0;
    int mWidth = 0;
    int mHeight = 0;

    friend bool operator==(const TTextInputRect&, const TTextInputRect&) = default;
};

// The platform's text input.
class ITextInputBackend {
public:
    virtual ~ITextInputBackend() = default;
    // Typed text starts arriving (the keyboard or input method shows).
    virtual void StartTextInput() = 0;
    virtual void StopTextInput() = 0;
    // Where the text is being edited, so the platform can place its
    // candidate window or keyboard beside it.
    virtual void SetTextInputRect(const TTextInputRect& rect) = 0;
};

// The editing keys the field takes.
enum ETextEditKey : int {
    eTextEditBackspace = 1, // removes the selection or the character before the caret
    eTextEditReturn = 2,    // ends the editing: the text is copied out, the query finishes
};

class CTextInputDriver {
public:
    // `backend` is borrowed and must outlive the driver.
    explicit CTextInputDriver(ITextInputBackend& backend) : mBackend(backend) {}

    // Typed UTF-8 text for the field, given to it one character (one UTF-8
    // sequence) at a time so that its length limit holds for a text of
    // several characters too. True when the field took every character;
    // false when it is not editing, the text is empty, or it refused one
    // (the characters it took stay).
    bool OnText(CGLView& view, const char* utf8);
    // An editing key. True when the field is editing: it has the keyboard,
    // so the key goes no further (even when there is nothing to delete).
    bool OnEditKey(CGLView& view, ETextEditKey key);
    // Once per event pump, after the events: starts the platform's text
    // input when the field has begun editing (its rectangle first), stops
    // it when the editing has ended, and moves the rectangle when the field
    // moved while editing.
    void Sync(const CGLView& view);
    // Stops the platform's text input if it runs (the shell is closing).
    void Stop();

    bool IsStarted() const { return mStarted; }
    // The field's frame in window coordinates: the frame times the view's
    // render factor (the frame is in view points).
    static TTextInputRect FieldRect(const CGLView& view);

private:
    ITextInputBackend& mBackend;
    bool mStarted = false;
    TTextInputRect mRect;
};

} // namespace qor::sal::app
