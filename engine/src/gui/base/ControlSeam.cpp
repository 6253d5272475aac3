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
