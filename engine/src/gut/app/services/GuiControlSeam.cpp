// Control lookup and real properties of GUI controls (see GuiControlSeam.h).
#include "gut/app/services/GuiControlSeam.h"

namespace qor::gui {

namespace {
// Routes control lookup through one function pointer shared by all callers; until SetFindControl
// installs one, FindControl returns null.
TFindControl sLookup = nullptr;
}

void CFoundControl::SetPropertyTReal(unsigned int index, const float& value, bool)
{
    // An index out of range is dropped here and reads back as 0.
    if (index < kPropertyCount)
        mReals[index] = value;
}

float CFoundControl::GetPropertyTReal(unsigned int index) const { return index < kPropertyCount ? mReals[index] : 0.0f; }

CFoundControl* FindControl(CGuiSystem* system, const vyn::HashString<vyn::CHStrMgrNS>& name)
{
    return system && sLookup ? sLookup(system, name) : nullptr;
}

TFindControl SetFindControl(TFindControl lookup)
{
    // Handed back so that the caller can reinstall it later.
    const TFindControl previous = sLookup;
    sLookup = lookup;
    return previous;
}

} // namespace qor::gui
