#pragma once
// Inspection bindings of the character state machines: from a scene object
// to its state machine ("State Machine"), and the action that puts a new one
// on it ("Create state machine"); from a state machine to its bundle, its
// innermost state (editable: the character jumps to the named state), its
// control parameters and the requests its states wait for; from a bundle to
// its file, its requests and the tree of states of its network; and from a
// state to its id, its kind and, for a state machine node, its states.
//
// Every function first checks the type id it serves and does nothing for
// another one or a null object. A bundle or a state that no loaded bundle of
// the manager holds any more is left alone. "Create state machine" reads only
// bundles inside the game's data: the action may come from a remote tool.
// The state-machine manager registers these while it lives.
#include "vyn/bindings/bindings.h"

namespace qor {

class CPropTable;

// Under the type ids of scene objects and of scene frames (object frames
// only).
struct TStateMachineCreateBindings {
    // "State Machine": the object's controller when it is a state machine.
    static bool GetProperties(dtl::TTypeId type, CPropTable& out, const void* object);
    // "Category" = "Animations"; "Create state machine" (0: "File").
    static bool GetActions(dtl::TTypeId type, CPropTable& out, const void* object);
    static bool DoAction(dtl::TTypeId type, const CPropTable& parameters, void* object, const vyn::TBindName& action);
};

struct TStateMachineBindings {
    static const void* GetImp(dtl::TTypeId type, const void* object);
    // "Resource", "State", "Control Params"; nothing without a bundle.
    static bool GetProperties(dtl::TTypeId type, CPropTable& out, const void* object);
    // The first entry, a state name: that state is forced unless it is the
    // innermost active one already.
    static bool SetProperties(dtl::TTypeId type, const CPropTable& in, void* object);
    // "Category" = "Send Request", then one action per request waited for.
    static bool GetActions(dtl::TTypeId type, CPropTable& out, const void* object);
    // Any request of the bundle is sent, waited for or not.
    static bool DoAction(dtl::TTypeId type, const CPropTable& parameters, void* object, const vyn::TBindName& action);
};

struct TStateMachineResBindings {
    static const void* GetImp(dtl::TTypeId type, const void* object);
    // "File", "RequestCount", one "Request" per request, "Network States".
    static bool GetProperties(dtl::TTypeId type, CPropTable& out, const void* object);
};

// Under the type id of the runtime's node definitions.
struct TStateMachineStateBindings {
    // "ID", "Transition", and for a state machine node one entry per child
    // named by its short name.
    static bool GetProperties(dtl::TTypeId type, CPropTable& out, const void* object);
    // Accepts and ignores every change.
    static bool SetProperties(dtl::TTypeId type, const CPropTable& in, void* object);
    // "Copy state name".
    static bool GetActions(dtl::TTypeId type, CPropTable& out, const void* object);
    static bool DoAction(dtl::TTypeId type, const CPropTable& parameters, void* object, const vyn::TBindName& action);
};

// Adds the five holders: create (scene objects), create (scene frames),
// state machines, bundles, states. Always true.
bool LoadDefaultStateMachineBindings();
// Removes the same five holders in the same order. Always true.
bool UnloadDefaultStateMachineBindings();

} // namespace qor
