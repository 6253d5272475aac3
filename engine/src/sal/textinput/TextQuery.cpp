// The text query: each function hands over to the installed platform.
#include "sal/textinput/TextQuery.h"

namespace qor::sal::input {

namespace {
ITextQueryPlatform* sPlatform = nullptr;
}

// Gives back the platform it replaces, so a caller can restore it later; null uninstalls.
ITextQueryPlatform* SetTextQueryPlatform(ITextQueryPlatform* platform)
{
    ITextQueryPlatform* previous = sPlatform;
    sPlatform = platform;
    return previous;
}

ITextQueryPlatform* GetTextQueryPlatform() { return sPlatform; }

bool RequestString(TQueryParams* params)
{
    // True means only that the request was handed over.
    if (!sPlatform || !params) return false;
    sPlatform->RequestString(*params);
    return true;
}

bool UpdateQuery(TQueryParams* params)
{
    if (!sPlatform || !params) return false;
    sPlatform->UpdateQuery(*params);
    return true;
}

// Without a platform a query counts as finished, so a caller waiting for the end is not left
// waiting.
bool IsQueryFinished() { return !sPlatform || sPlatform->IsQueryFinished(); }

const char* QueryUserString()
{
    if (!sPlatform) return "";
    const char* text = sPlatform->QueryString();
    // A null text becomes an empty string, so callers need no null check.
    return text ? text : "";
}

void FinishQuery()
{
    if (sPlatform) sPlatform->FinishQuery();
}

void RemoveTextInputView()
{
    if (sPlatform) sPlatform->RemoveTextInputView();
}

} // namespace qor::sal::input
