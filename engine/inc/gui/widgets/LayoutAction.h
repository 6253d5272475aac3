#pragma once
// How a widget raises an action by name through its layout: one replaceable
// function, so that tests can record the actions. Without one installed the
// action goes to the layout (CLayout::RaiseAction); nothing for a null
// layout.
//
// Main thread only, like the controls.
#include "vyn/strings/HashString.h"

namespace qor::gui {

class CLayout;

using TRaiseLayoutAction = void (*)(CLayout* layout, const vyn::HashString<vyn::CHStrMgrNS>& action);

// Installs `sink` (null: none) and returns the one it replaces.
TRaiseLayoutAction SetLayoutActionSink(TRaiseLayoutAction sink);
// Hands `action` (even an empty one) to the installed sink, else to the layout.
void RaiseLayoutAction(CLayout* layout, const vyn::HashString<vyn::CHStrMgrNS>& action);

} // namespace qor::gui
