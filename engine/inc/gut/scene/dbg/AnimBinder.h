#pragma once
// Inspection bindings of the scene manager's animations: the table lists its
// animations and offers "Add animation"; an animation shows its file and
// play settings and offers "Remove" and "Set animation to selection", which
// plays it on the group or camera selected in the inspection tree.

#include "vyn/bindings/bindings.h"

namespace qor {

class CPropTable;

struct CAnimBinder {
    static bool GetListProperties(dtl::TTypeId type, CPropTable& out, const void* object);
    static bool GetListActions(dtl::TTypeId type, CPropTable& out, const void* object);
    // "Add animation" (0: "Name", 1: "File", 2: "Initial time", 3: "Speed",
    // 4: "Loop", 5: "Interpolate frames", 6: "Hierarchy animation",
    // 7: "Property animation"): a setting the table does not give takes the
    // description format's default. Nothing unless the file gives a
    // keyframe animation, or for a name already used.
    static bool DoListAction(dtl::TTypeId type, const CPropTable& parameters, void* object,
                             const vyn::TBindName& action);
    static bool GetProperties(dtl::TTypeId type, CPropTable& out, const void* object);
    static bool GetActions(dtl::TTypeId type, CPropTable& out, const void* object);
    static bool DoAction(dtl::TTypeId type, const CPropTable& parameters, void* object, const vyn::TBindName& action);
};

bool DefaultSceneAnimBindings(bool add);

} // namespace qor
