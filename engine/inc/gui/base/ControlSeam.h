#pragma once
// What the controls call of their layout, through replaceable functions so
// that tests can record the calls: raising an action and shifting the
// layout. Without a function installed the call goes to the layout itself
// (CLayout::RaiseAction, CLayout::SetOffset).
//
// Main thread only, like the controls.
#include "numeric/vector.h"
#include "vyn/strings/HashString.h"

namespace qor::gui {

class CLayout;

struct TControlSeam {
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

    // CLayout::RaiseAction: the layout raises `action` in the GUI's state
    // machine. False when it was not raised.
    bool (*mLayoutRaiseAction)(CLayout* layout, const HStrNS& action) = nullptr;
    // CLayout::SetOffset: the whole layout is shifted by `offset` pixels.
    void (*mLayoutSetOffset)(CLayout* layout, const GVec2<int>& offset) = nullptr;
};

// The functions installed now (all null at start).
const TControlSeam& GetControlSeam();
// Installs `seam` and returns the one it replaces.
TControlSeam SetControlSeam(const TControlSeam& seam);

// The seam's calls: nothing for a null layout, the installed function when
// there is one, the layout itself otherwise.
bool LayoutRaiseAction(CLayout* layout, const TControlSeam::HStrNS& action);
void LayoutSetOffset(CLayout* layout, const GVec2<int>& offset);

} // namespace qor::gui
