// The table of control creators by type name.
#include "gui/base/ControlFactory.h"

#include "gui/guiGID.h"
#include "gui/widgets/CTextButton.h"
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

CControl* CControlFactory::CreateControl(HStrNS type) const
{
    const auto it = mCreators.find(type);
    if (it == mCreators.end())
        return nullptr;
    return it->second();
}

void CControlFactory::Init()
{
    // Text label and text button.
    (void)RegisterControl(HStrNS(gid_label), &CreateTextLabel);
    (void)RegisterControl(HStrNS(gid_button), &CreateTextButton);
}

bool CControlFactory::IsRegistered(const HStrNS& type) const { return mCreators.find(type) != mCreators.end(); }

} // namespace qor::gui
