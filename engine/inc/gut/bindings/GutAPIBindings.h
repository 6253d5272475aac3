#pragma once
// The game-utilities API as the inspection tools see it ("gutAPI"): time
// ("Pause", "Resume", "Step"), "Show Scene Manager", "ShowGameStates" and
// "HideGameStates", acting on the running application. Listing and running
// are the only operations; every action answers true.

#include "vyn/bindings/bindings.h"
#include "vyn/io/FileId.h"
#include "vyn/ptable/CPropType.h"

namespace qor {

class CPropTable;

struct TGutAPIBindings : vyn::TBindHolder {
    TGutAPIBindings();

    // The three "Category" headings and the six actions, in order.
    static bool GetActions(dtl::TTypeId type, CPropTable& out, const void* object);
    static bool DoAction(dtl::TTypeId type, const CPropTable& parameters, void* object, const vyn::TBindName& action);
};

// The fixed step, in milliseconds, that "Step" advances paused time by.
constexpr unsigned int kGutStepMs = 33;

} // namespace qor

// File ids travel in parameter tables and properties of the binders.
QOR_PROP_TYPE_EXTERN(::qor::vyn::io::CFileId);
