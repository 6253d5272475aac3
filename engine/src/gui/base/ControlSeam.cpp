// The replaceable calls of the base control (see ControlSeam.h).
#include "gui/base/ControlSeam.h"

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

bool LayoutRaiseAction(CLayout* layout, const TControlSeam::HStrNS& action)
{
    return layout && sSeam.mLayoutRaiseAction && sSeam.mLayoutRaiseAction(layout, action);
}

void LayoutSetOffset(CLayout* layout, const GVec2<int>& offset)
{
    if (layout && sSeam.mLayoutSetOffset)
        sSeam.mLayoutSetOffset(layout, offset);
}

} // namespace qor::gui
