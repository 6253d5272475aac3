#pragma once
// Inspection bindings of the graphics debug module.
//
// TGfxDebugModeBindings is the module's own binder (type id of
// CGfxDebugMode, registered while the module is entered, when it is also
// exposed as "GfxDebugMode" under "Top"): its actions are the module's
// content operations, toggles and camera controller choices. The entry
// "Category" names the section and is no action. File parameters are file
// ids, taken by position: the first entry of the parameter table (and the
// second for the two-file actions); an entry of any other type passes an
// empty file id, which loads nothing.
#include "vyn/bindings/bindings.h"

namespace qor {

struct TGfxDebugModeBindings : vyn::TBindHolder {
    // The action names, in the order GetActions lists them (after "Category").
    static constexpr unsigned int kActionCount = 15;
    static const char* const kActions[kActionCount];

    TGfxDebugModeBindings();

    // Appends "Category" ("GfxDebugMode") and the actions with their
    // parameter tables; the type id and the object are not read. True.
    static bool GetActions(dtl::TTypeId type, CPropTable& out, const void* object);
    // Runs the named action (letter case ignored) on the module `object`.
    // False for another type id, a null module or a name that is no action.
    static bool DoAction(dtl::TTypeId type, const CPropTable& parameters, void* object, const vyn::TBindName& action);
};

} // namespace qor
