// The text button: always focusable, pressed state, action on click.
#include "gui/widgets/CTextButton.h"

#include <new>

#include "gui/guiGID.h"

namespace qor::gui {

// Builds a button on the text label: presses and releases set mPressed and are claimed whatever
// the base class answers, while the click raises the button's own action through RaiseAction.
CControl* CreateTextButton() { return new (std::nothrow) CTextButton; }

void CTextButton::Init(const res::CResLock& resource, CContext* context, CGameDataManager* gameDataManager)
{
    CTextLabel::Init(resource, context, gameDataManager);
    // Must follow the label's Init, which makes a control without an onclick action unfocusable.
    SetPropertyBool(ePropFocusable, true);
}

void CTextButton::RegisterProperties()
{
    CTextLabel::RegisterProperties();
    RegisterProperty(ePropAction, gid_action, StrId());
}

bool CTextButton::OnMousePress(int x, int y)
{
    mPressed = true;
    (void)CTextLabel::OnMousePress(x, y);
    return true;
}

bool CTextButton::OnMouseRelease(int x, int y)
{
    mPressed = false;
    (void)CControl::OnMouseRelease(x, y);
    return true;
}

bool CTextButton::OnMouseClick(int, int) { return RaiseAction(GetPropertyStrId(ePropAction)); }

} // namespace qor::gui
