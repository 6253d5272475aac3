#pragma once
// What the controls call of the layout that is still to be joined to them
// directly: raising an action and shifting the layout. Each call goes
// through a replaceable function; without one installed the call does
// nothing and answers "not available" (no action raised, no offset). The work that builds the layout installs its
// functions here and later replaces the seam with direct calls.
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

// The seam's calls, doing nothing for a null layout or an empty slot.
bool LayoutRaiseAction(CLayout* layout, const TControlSeam::HStrNS& action);
void LayoutSetOffset(CLayout* layout, const GVec2<int>& offset);

} // namespace qor::gui
