#pragma once
// The system layer's text query: the GUI's text input asks the platform for a
// line of text typed by the user. Each function forwards to the platform
// installed with SetTextQueryPlatform (the application framework installs its
// platform view, which holds one text field at a time); without one a
// request is refused and the query counts as finished. The GUI sits below
// the application framework and reaches the platform only through here.
//
// The caller owns mOutput and keeps it alive until the query has finished or
// FinishQuery was called; the view never writes more than mOutputSize bytes
// into it, the terminating zero included, and writes nothing when mOutputSize
// is below 1. Main thread only.

namespace qor::sal::input {

// The kind of text a query asks for.
enum ETextInputMode : int {
    eTextInputText = 0,     // any printable text, sentences capitalised
    eTextInputNumber = 1,   // digits only
    eTextInputEmail = 2,    // an e-mail address, no capitalisation
    eTextInputPassword = 3, // hidden text, no capitalisation
};

// One text query, filled by the GUI's text input.
struct TQueryParams {
    const char* mQueryText = nullptr; // prompt shown while the field is empty
    const char* mText = nullptr;      // initial text of the field
    int mX = 0;                       // left and top of the field
    int mY = 0;
    int mWidth = 0; // size of the field
    int mHeight = 0;
    float mAlpha = 1.0f;     // opacity, 0 to 1
    char* mOutput = nullptr; // receives the typed text (borrowed)
    int mOutputSize = 0;     // bytes of mOutput; also the field's length limit
    ETextInputMode mMode = eTextInputText;
    bool mDoubleResFont = false; // not read by the view
};

// The platform side of the query, one at a time.
class ITextQueryPlatform {
public:
    virtual ~ITextQueryPlatform() = default;
    virtual void RequestString(const TQueryParams& params) = 0;
    virtual void UpdateQuery(const TQueryParams& params) = 0;
    virtual bool IsQueryFinished() const = 0;
    // The query's output buffer with the field's text, or "" (never null).
    virtual const char* QueryString() = 0;
    virtual void FinishQuery() = 0;
    virtual void RemoveTextInputView() = 0;
};

// Installs the platform (null: none; not owned; it must outlive its
// installation) and returns the one it replaces.
ITextQueryPlatform* SetTextQueryPlatform(ITextQueryPlatform* platform);
ITextQueryPlatform* GetTextQueryPlatform();

// Shows a field for `params` (replacing a running query); true. A null
// `params`, or no platform installed, is ignored and answers false.
[[nodiscard]] bool RequestString(TQueryParams* params);
// Moves the field and sets its opacity from `params`; true (false as above).
[[nodiscard]] bool UpdateQuery(TQueryParams* params);
// True when no query runs (also before the first one and without a view).
bool IsQueryFinished();
// The field's current text copied into the query's output, which is
// returned; "" when the query has no output (or finished by FinishQuery).
const char* QueryUserString();
// Ends the query: later edits are not copied, the field goes away.
void FinishQuery();
// Removes the overlay that holds the field and any web page.
void RemoveTextInputView();

} // namespace qor::sal::input
