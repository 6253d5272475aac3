// The text query: each function hands over to the platform view.
#include "sal/input/TextQuery.h"

#include "sal/app/AppViews.h"
#include "sal/app/GLView.h"

namespace qor::sal::input {

// Needs both a view and params; false means that the view was not asked.
bool RequestString(TQueryParams* params)
{
    app::CGLView* view = app::iPhone::GetGlView();
    if (!view || !params)
        return false;
    view->RequestString(*params);
    return true;
}

bool UpdateQuery(TQueryParams* params)
{
    app::CGLView* view = app::iPhone::GetGlView();
    if (!view || !params)
        return false;
    view->UpdateQuery(*params);
    return true;
}

// With no view a query counts as finished, so a loop waiting for it ends.
bool IsQueryFinished()
{
    const app::CGLView* view = app::iPhone::GetGlView();
    return !view || view->IsQueryFinished();
}

// With no view the result is an empty text, not null.
const char* QueryUserString()
{
    app::CGLView* view = app::iPhone::GetGlView();
    return view ? view->QueryString() : "";
}

void FinishQuery()
{
    if (app::CGLView* view = app::iPhone::GetGlView())
        view->FinishQuery();
}

// Does nothing when there is no view to remove it from.
void RemoveTextInputView()
{
    if (app::CGLView* view = app::iPhone::GetGlView())
        view->RemoveSubview();
}

} // namespace qor::sal::input
