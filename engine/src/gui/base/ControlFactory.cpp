// The table of control creators by type name.
#include "gui/base/ControlFactory.h"

#include <new>

#include "gui/guiGID.h"
#include "gui/widgets/CDock.h"
#include "gui/widgets/CPicture.h"
#include "gui/widgets/CTextEntryBox.h"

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
    // Menus and the dock.
    ok = RegisterControl(gid_dock, []() -> CControl* { return new (std::nothrow) CDock; }) && ok;
    // Pictures and text entry.
    ok = RegisterControl(HStrNS("picture"), []() -> CControl* { return new (std::nothrow) CPicture; }) && ok;
    ok = RegisterControl(HStrNS("entrybox"), []() -> CControl* { return new (std::nothrow) CTextEntryBox; }) && ok;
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
