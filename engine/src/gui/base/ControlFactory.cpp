// The table of control creators by type name.
#include "gui/base/ControlFactory.h"

#include <new>

namespace qor::gui {

bool CControlFactory::RegisterControl(HStrNS type, TCreator creator)
{
    // A null creator would be called by CreateControl: never stored.
    if (!creator) return true;
    if (mCreators.find(type) != mCreators.end()) return true; // the first registration stays
    return mCreators.insert(dtl::pair<const HStrNS, TCreator>(type, creator)).second;
}

CControl* CControlFactory::CreateControl(HStrNS type) const
{
    const auto it = mCreators.find(type);
    if (it == mCreators.end()) return nullptr;
    return it->second();
}

bool CControlFactory::IsRegistered(const HStrNS& type) const { return mCreators.find(type) != mCreators.end(); }

} // namespace qor::gui
