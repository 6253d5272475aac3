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

namespace KX {
class NetworkDef;
}

namespace qor {

class CPropTable;
class CStateMachineMgr;

// The binding sets of one manager: they answer for the bundles and states
// its bundles hold and for the state machines made on them (a machine
// without a bundle belongs to no manager: every set answers for it), and
// "Create state machine" reads bundles through it. The manager makes its
// set and loads it while it lives.
class CStateMachineBindings {
public:
    explicit CStateMachineBindings(CStateMachineMgr& mgr) : mMgr(mgr) {}
    CStateMachineBindings(const CStateMachineBindings&) = delete;
    CStateMachineBindings& operator=(const CStateMachineBindings&) = delete;

    // Adds the five holders: create (scene objects), create (scene frames),
    // state machines, bundles, states. Always true.
    bool Load();
    // Removes the same five holders in the same order (every equal holder:
    // loaded twice, one removal takes both). Always true.
    bool Unload();

    // Under the type ids of scene objects and of scene frames (object frames
    // only).
    // "State Machine": the object's controller when it is a state machine.
    bool GetCreateProperties(dtl::TTypeId type, CPropTable& out, const void* object);
    // "Category" = "Animations"; "Create state machine" (0: "File").
    bool GetCreateActions(dtl::TTypeId type, CPropTable& out, const void* object);
    bool DoCreateAction(dtl::TTypeId type, const CPropTable& parameters, void* object, const vyn::TBindName& action);

    // Under the type id of state machines.
    const void* GetMachineImp(dtl::TTypeId type, const void* object) const;
    // "Resource", "State", "Control Params"; nothing without a bundle.
    bool GetMachineProperties(dtl::TTypeId type, CPropTable& out, const void* object);
    // The first entry, a state name: that state is forced unless it is the
    // innermost active one already.
    bool SetMachineProperties(dtl::TTypeId type, const CPropTable& in, void* object);
    // "Category" = "Send Request", then one action per request waited for.
    bool GetMachineActions(dtl::TTypeId type, CPropTable& out, const void* object);
    // Any request of the bundle is sent, waited for or not.
    bool DoMachineAction(dtl::TTypeId type, const CPropTable& parameters, void* object, const vyn::TBindName& action);

    // Under the type id of bundles.
    const void* GetResImp(dtl::TTypeId type, const void* object) const;
    // "File", "RequestCount", one "Request" per request, "Network States".
    bool GetResProperties(dtl::TTypeId type, CPropTable& out, const void* object);

    // Under the type id of the runtime's node definitions.
    // "ID", "Transition", and for a state machine node one entry per child
    // named by its short name.
    bool GetStateProperties(dtl::TTypeId type, CPropTable& out, const void* object);
    // Accepts and ignores every change.
    bool SetStateProperties(dtl::TTypeId type, const CPropTable& in, void* object);
    // "Copy state name".
    bool GetStateActions(dtl::TTypeId type, CPropTable& out, const void* object);
    bool DoStateAction(dtl::TTypeId type, const CPropTable& parameters, void* object, const vyn::TBindName& action);

private:
    // Whether `res` is a bundle the manager still lists: the address of one
    // that is gone is only compared, never read.
    bool IsLiveRes(const void* res) const;
    // The network definition of a loaded bundle of the manager that holds
    // the node `node`, or null.
    const KX::NetworkDef* NetworkOfNode(const void* node) const;
    bool RegisterAll(bool add);

    CStateMachineMgr& mMgr;
};

} // namespace qor
