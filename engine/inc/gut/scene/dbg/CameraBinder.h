#pragma once
// Inspection bindings of the scene manager's cameras: the table lists its
// cameras and offers "Add camera"; a camera shows its scene frame and offers
// "Remove" and "Set active".

#include "vyn/bindings/bindings.h"

namespace qor {

class CPropTable;

struct CCameraBinder {
    static bool GetListProperties(dtl::TTypeId type, CPropTable& out, const void* object);
    static bool GetListActions(dtl::TTypeId type, CPropTable& out, const void* object);
    // "Add camera" (0: "Name", 1: "Fov", 2: "Aspect", 3: "Near", 4: "Far"):
    // a projection value the table does not give takes the description
    // format's default. Nothing without a name or for a name already used.
    static bool DoListAction(dtl::TTypeId type, const CPropTable& parameters, void* object,
                             const vyn::TBindName& action);
    static bool GetProperties(dtl::TTypeId type, CPropTable& out, const void* object);
    static bool GetActions(dtl::TTypeId type, CPropTable& out, const void* object);
    static bool DoAction(dtl::TTypeId type, const CPropTable& parameters, void* object, const vyn::TBindName& action);
};

bool DefaultSceneCameraBindings(bool add);

} // namespace qor
