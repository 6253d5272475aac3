// The replaceable action sink of the widgets.
#include "gui/widgets/LayoutAction.h"

#include "gui/base/CLayout.h"

namespace qor::gui {
namespace {
TRaiseLayoutAction gRaiseLayoutAction = nullptr;
}

TRaiseLayoutAction SetLayoutActionSink(TRaiseLayoutAction sink)
{
    const TRaiseLayoutAction previous = gRaiseLayoutAction;
    gRaiseLayoutAction = sink;
    return previous;
}

void RaiseLayoutAction(CLayout* layout, const vyn::HashString<vyn::CHStrMgrNS>& action)
{
    // An installed sink wins (tests record through it); otherwise the
    // action goes to the real layout.
    if (gRaiseLayoutAction)
        gRaiseLayoutAction(layout, action);
    else if (layout)
        layout->RaiseAction(action);
}

} // namespace qor::gui
