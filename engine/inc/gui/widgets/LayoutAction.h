#pragma once
// How a widget raises an action by name through its layout while the layout
// is not built yet: one replaceable function. Without one installed the
// action goes nowhere (nothing is reported as done). The layout's work
// installs its own function and later replaces this with a direct call.
//
// Main thread only, like the controls.
#include "vyn/strings/HashString.h"

namespace qor::gui {

class CLayout;

using TRaiseLayoutAction = void (*)(CLayout* layout, const vyn::HashString<vyn::CHStrMgrNS>& action);

// Installs `sink` (null: none) and returns the one it replaces.
TRaiseLayoutAction SetLayoutActionSink(TRaiseLayoutAction sink);
// Hands `action` (even an empty one) to the installed sink; nothing without one.
void RaiseLayoutAction(CLayout* layout, const vyn::HashString<vyn::CHStrMgrNS>& action);

} // namespace qor::gui
