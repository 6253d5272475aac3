#pragma once
// Inspection bindings of the scene manager: its five tables as bound
// sub-objects, and "Clear", "Load" and "Save". DefaultSceneManagerBindings
// also registers the binders of groups, cameras, animations, triggers,
// actions and sequences.
//
// Every binder operation answers true (the registry stops at a false one);
// a record or table that is no longer part of the running scene manager is
// left alone. "Load" reads only descriptions inside the game's data: the
// action may come from a remote tool.

#include "vyn/io/DataFileName.h"
#include "vyn/bindings/bindings.h"

namespace qor {

class CPropTable;

struct CSceneBinder {
    // "Groups", "Cameras", "Animations", "Sequences", "Triggers".
    static bool GetProperties(dtl::TTypeId type, CPropTable& out, const void* object);
    // "Clear"; "Load" (0: "File", a resource file id); "Save".
    static bool GetActions(dtl::TTypeId type, CPropTable& out, const void* object);
    static bool DoAction(dtl::TTypeId type, const CPropTable& parameters, void* object, const vyn::TBindName& action);
};

// Registers (true) or removes (false) the scene manager's binder, then the
// group, camera, animation, trigger, action and sequence binders.
bool DefaultSceneManagerBindings(bool add);

} // namespace qor
