#pragma once
// Inspection bindings of scene actions: what each kind of action holds (its
// items and their animation events), "Add event" on an event list, and the
// generic "Remove" and "Execute" on every action. Actions are handed out by
// the action-list binding of the trigger binder, bound with the type id of
// their kind at their place in the list.

#include "vyn/bindings/bindings.h"

namespace qor {

class CPropTable;

struct CActionBinder {
    using TType = dtl::TTypeId;
    using TName = vyn::TBindName;

    static bool GetSetAnimationProperties(TType type, CPropTable& out, const void* object);
    static bool GetStopAnimationProperties(TType type, CPropTable& out, const void* object);
    static bool GetSetAnimSpeedProperties(TType type, CPropTable& out, const void* object);
    static bool GetSetAnimItemProperties(TType type, CPropTable& out, const void* object);
    static bool GetStopAnimationItemProperties(TType type, CPropTable& out, const void* object);
    static bool GetSetAnimSpeedItemProperties(TType type, CPropTable& out, const void* object);
    static bool GetAnimEventProperties(TType type, CPropTable& out, const void* object);
    static bool GetAnimEventListProperties(TType type, CPropTable& out, const void* object);
    static bool GetLoadGroupProperties(TType type, CPropTable& out, const void* object);
    static bool GetUnloadGroupProperties(TType type, CPropTable& out, const void* object);
    static bool GetSetFlagsProperties(TType type, CPropTable& out, const void* object);
    static bool GetSetActiveCameraProperties(TType type, CPropTable& out, const void* object);
    static bool GetSetTransformProperties(TType type, CPropTable& out, const void* object);
    static bool GetCustomActionProperties(TType type, CPropTable& out, const void* object);

    // "Add event" ("Name", "Time", "Hierarchy anim", "Property anim").
    static bool GetAnimEventListActions(TType type, CPropTable& out, const void* object);
    static bool DoAnimEventListAction(TType type, const CPropTable& parameters, void* object, const TName& action);

    // "Remove" (from its trigger's or shot's list) and "Execute" (now).
    static bool GetGenericActions(TType type, CPropTable& out, const void* object);
    static bool DoGenericAction(TType type, const CPropTable& parameters, void* object, const TName& action);
};

bool DefaultSceneActionBindings(bool add);

} // namespace qor
