// The table of control creators by type name.
#include "gui/base/ControlFactory.h"

#include <new>

namespace qor::gui {

// Maps type names to functions that create controls, either plain ones or ones called with a user
// pointer. Both registrations pass through Add, and CreateControl looks the name up and calls the
// stored function.
bool CControlFactory::RegisterControl(HStrNS type, TCreator creator)
{
    // A null creator would be called by CreateControl: never stored.
    if (!creator) return true;
    TEntry entry;
    entry.mCreator = creator;
    return Add(type, entry);
}

bool CControlFactory::RegisterControl(HStrNS type, TBoundCreator creator, void* user)
{
    if (!creator) return true;
    TEntry entry;
    entry.mBound = creator;
    entry.mUser = user;
    return Add(type, entry);
}

bool CControlFactory::Add(HStrNS type, const TEntry& entry)
{
    if (mCreators.find(type) != mCreators.end()) return true; // the first registration stays
    return mCreators.insert(dtl::pair<const HStrNS, TEntry>(type, entry)).second;
}

// An unknown type gives null. Each entry has exactly one of the two functions set, so without a
// bound one the plain one can be called.
CControl* CControlFactory::CreateControl(HStrNS type) const
{
    const auto it = mCreators.find(type);
    if (it == mCreators.end()) return nullptr;
    const TEntry& entry = it->second;
    return entry.mBound ? entry.mBound(entry.mUser) : entry.mCreator();
}

bool CControlFactory::GetTypes(dtl::vector<HStrNS>& out) const
{
    // Names are appended to out, and those already added stay there on failure.
    for (const auto& entry : mCreators)
        if (!out.push_back(entry.first)) return false;
    return true;
}

bool CControlFactory::IsRegistered(const HStrNS& type) const { return mCreators.find(type) != mCreators.end(); }

} // namespace qor::gui
