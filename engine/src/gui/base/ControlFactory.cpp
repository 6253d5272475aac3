// The table of control creators by type name.
#include "gui/base/ControlFactory.h"

#include <new>

#include "gui/guiGID.h"
#include "gui/widgets/CDock.h"
#include "gui/widgets/CLabelMenu.h"
#include "gui/widgets/CPicture.h"
#include "gui/widgets/CTextButton.h"
#include "gui/widgets/CTextEntryBox.h"
#include "gui/widgets/CTextLabel.h"

namespace qor::gui {

bool CControlFactory::RegisterControl(HStrNS type, TCreator creator)
{
    // A null creator would be called by CreateControl: never stored.
    if (!creator)
        return true;
    if (mCreators.find(type) != mCreators.end())
        return true; // the first registration stays
    return mCreators.insert(dtl::pair<const HStrNS, TCreator>(type, creator)).second;
}

bool CControlFactory::Init()
{
    bool ok = true;
    ok = RegisterControl(HStrNS("picture"), &CreatePicture) && ok;
    ok = RegisterControl(HStrNS(gid_label), &CreateTextLabel) && ok;
    ok = RegisterControl(HStrNS(gid_labelmenu), &CreateLabelMenu) && ok;
    ok = RegisterControl(gid_dock, &CreateDock) && ok;
    ok = RegisterControl(HStrNS(gid_button), &CreateTextButton) && ok;
    ok = RegisterControl(HStrNS("entrybox"), &CreateEntryBox) && ok;
    return ok;
}

CControl* CControlFactory::CreateControl(HStrNS type) const
{
    const auto it = mCreators.find(type);
    if (it == mCreators.end())
        return nullptr;
    return it->second();
}

bool CControlFactory::IsRegistered(const HStrNS& type) const { return mCreators.find(type) != mCreators.end(); }

} // namespace qor::gui
