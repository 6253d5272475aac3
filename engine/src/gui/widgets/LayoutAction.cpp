// The replaceable action sink of the widgets.
#include "gui/widgets/LayoutAction.h"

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
    if (gRaiseLayoutAction)
        gRaiseLayoutAction(layout, action);
}

} // namespace qor::gui
