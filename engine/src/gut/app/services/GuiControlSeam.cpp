// Control lookup and real properties of GUI controls (see GuiControlSeam.h).
#include "gut/app/services/GuiControlSeam.h"

namespace qor::gui {

namespace {
TFindControl sLookup = nullptr;
}

void CControl::SetPropertyTReal(unsigned int index, const float& value, bool)
{
    if (index < kPropertyCount)
        mReals[index] = value;
}

float CControl::GetPropertyTReal(unsigned int index) const { return index < kPropertyCount ? mReals[index] : 0.0f; }

CControl* FindControl(CGuiSystem* system, const vyn::HashString<vyn::CHStrMgrNS>& name)
{
    return system && sLookup ? sLookup(system, name) : nullptr;
}

TFindControl SetFindControl(TFindControl lookup)
{
    const TFindControl previous = sLookup;
    sLookup = lookup;
    return previous;
}

} // namespace qor::gui
