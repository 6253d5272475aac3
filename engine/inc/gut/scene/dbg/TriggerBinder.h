#pragma once
// Inspection bindings of the scene manager's triggers and of action lists:
// the trigger table lists its triggers, offers "Add trigger" and one action
// per trigger that sends it; a trigger shows its "Actions" and offers
// "Remove", "Send" and "Prepare"; an action list (a trigger's or a shot's)
// shows its actions by kind and offers the "Add ..." actions that append to
// it with the merge rule of the description format.

#include "vyn/bindings/bindings.h"

namespace qor {

class CPropTable;

struct CTriggerBinder {
    using TType = dtl::TTypeId;
    using TName = vyn::TBindName;

    static bool GetListProperties(TType type, CPropTable& out, const void* object);
    static bool GetListActions(TType type, CPropTable& out, const void* object);
    static bool DoListAction(TType type, const CPropTable& parameters, void* object, const TName& action);
    static bool GetProperties(TType type, CPropTable& out, const void* object);
    static bool GetActions(TType type, CPropTable& out, const void* object);
    static bool DoAction(TType type, const CPropTable& parameters, void* object, const TName& action);
    static bool GetActionProperties(TType type, CPropTable& out, const void* object);
    static bool GetActionActions(TType type, CPropTable& out, const void* object);
    static bool DoActionAction(TType type, const CPropTable& parameters, void* object, const TName& action);

    // Lists one action under the label of its kind.
    struct TGetActionProperties {
        CPropTable& mOut;
        template <class TKind> bool operator()(const TKind& action) const;
    };
};

bool DefaultSceneTriggerBindings(bool add);

} // namespace qor
