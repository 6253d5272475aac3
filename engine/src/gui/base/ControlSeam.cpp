// The replaceable calls of the base control (see ControlSeam.h).
#include "gui/base/ControlSeam.h"

#include "gui/base/CLayout.h"

namespace qor::gui {

namespace {
TControlSeam sSeam;
}

const TControlSeam& GetControlSeam() { return sSeam; }

TControlSeam SetControlSeam(const TControlSeam& seam)
{
    const TControlSeam previous = sSeam;
    sSeam = seam;
    return previous;
}

} // namespace qor::gui

namespace qor::gui {

// An installed function wins (tests record through it); otherwise the call
// goes to the real layout.
bool LayoutRaiseAction(CLayout* layout, const TControlSeam::HStrNS& action)
{
    if (!layout)
        return false;
    if (sSeam.mLayoutRaiseAction)
        return sSeam.mLayoutRaiseAction(layout, action);
    layout->RaiseAction(action);
    return true;
}

void LayoutSetOffset(CLayout* layout, const GVec2<int>& offset)
{
    if (!layout)
        return;
    if (sSeam.mLayoutSetOffset)
        sSeam.mLayoutSetOffset(layout, offset);
    else
        layout->SetOffset(offset.x, offset.y);
}

} // namespace qor::gui
