#pragma once
// What a control uses of the layout it belongs to: raising an action,
// shifting the whole layout, and how much larger than designed the layout
// was solved. CLayout implements it; a test hands its controls a recording
// one.
//
// Main thread only, like the controls.

#include "vyn/strings/HashString.h"

namespace qor::gui {

class IControlLayout {
public:
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

    virtual ~IControlLayout() = default;

    // The layout raises `action` in the GUI's state machine.
    virtual void RaiseAction(const HStrNS& action) = 0;
    // The whole layout is shifted by (x, y) pixels.
    virtual void SetOffset(int x, int y) = 0;
    // The solved size minus the design size: how much further off-screen
    // and background offsets are pushed on a stretched screen.
    virtual void GetExtraSize(int& width, int& height) const = 0;
};

} // namespace qor::gui
