// Inspection bindings of the game-state machine.
#include "gut/app/services/dbg/GameStatesBindings.h"

#include "gut/app/services/GameStates.h"
#include "gut/app/services/GameStatesGID.h"
#include "vyn/bindings/BindedObj.h"
#include "vyn/ptable/CPropTable.h"

namespace qor {

using namespace qor::states;

namespace {

using TGetProps = bool(dtl::TTypeId, CPropTable&, const void*);
using TDoAct = bool(dtl::TTypeId, const CPropTable&, void*, const vyn::TBindName&);

} // namespace

// Exposes the game-state machine for inspection through two binders, whose constructors hook their
// static methods up as delegates. The machine's binder reports the current state's name and one
// child object for each action row. The row's binder shows the target and offers "Raise", which
// goes back to the machine through the pointer stored in the row. Registering the machine's binder
// also registers the row's.
CGameStatesBinder::CGameStatesBinder()
{
    mGetProperties = dtl::static_delegate<TGetProps, &CGameStatesBinder::GetProperties>();
    mGetActions = dtl::static_delegate<TGetProps, &CGameStatesBinder::GetActions>();
    mDoAction = dtl::static_delegate<TDoAct, &CGameStatesBinder::DoAction>();
}

bool CGameStatesBinder::GetProperties(dtl::TTypeId, CPropTable& out, const void* object)
{
    if (!object) return false;
    const auto& states = *static_cast<const CGameStates*>(object);
    const CGameStates::TState* current = states.GetCurrentState();
    // Having no current state is a valid, empty answer; only a null object counts as failure.
    if (!current) return true;
    out.Add<vyn::TBindName>(gid_CurrentState, current->mName);
    for (const CGameStates::TAction& row : current->mActions) {
        // The row is written only by "Raise", which reads it and goes
        // through the machine: the bound object carries both pointers.
        vynBindedObj child;
        // The child points straight into the current state's table, so it must not be used after
        // that table has moved or changed.
        child._init(dtl::TypeId<CGameStates::TAction>(), nullptr, const_cast<CGameStates::TAction*>(&row), &row);
        // The key is the action name alone: rows read from the keys 3 and 10 are both added as
        // "clock", without their seconds.
        out.Add(row.mAction, child);
    }
    return true;
}

bool CGameStatesBinder::GetActions(dtl::TTypeId, CPropTable&, const void*) { return true; }

bool CGameStatesBinder::DoAction(dtl::TTypeId, const CPropTable&, void*, const vyn::TBindName&) { return true; }

CGameStatesActionBinder::CGameStatesActionBinder()
{
    mGetProperties = dtl::static_delegate<TGetProps, &CGameStatesActionBinder::GetProperties>();
    mGetActions = dtl::static_delegate<TGetProps, &CGameStatesActionBinder::GetActions>();
    mDoAction = dtl::static_delegate<TDoAct, &CGameStatesActionBinder::DoAction>();
}

bool CGameStatesActionBinder::GetProperties(dtl::TTypeId, CPropTable& out, const void* object)
{
    if (!object) return false;
    const auto& row = *static_cast<const CGameStates::TAction*>(object);
    // What appears under "Trigger" is the id of the target state, not the action that leads there.
    out.Add<vyn::TBindName>(gid_Trigger, row.mTarget);
    return true;
}

bool CGameStatesActionBinder::GetActions(dtl::TTypeId, CPropTable& out, const void*)
{
    const CPropTable noParameters;
    // The empty table as value means that the action takes no parameters.
    return out.Add(gid_Raise, noParameters) != CPropTable::INVALID_PROPERTY;
}

bool CGameStatesActionBinder::DoAction(dtl::TTypeId, const CPropTable&, void* object, const vyn::TBindName& action)
{
    if (!object) return false;
    // An unknown action is not an error: false is kept for a missing object.
    if (action != gid_Raise) return true;
    // The row lives in the machine's table, which the raise may change.
    const auto& row = *static_cast<const CGameStates::TAction*>(object);
    const vyn::TBindName raised = row.mAction;
    // Only the name is passed on: raising the row for second 3 sends "clock" without the 3.
    if (row.mMachine) row.mMachine->RaiseAction(raised);
    return true;
}

bool DefaultGameStatesBindings(bool add)
{
    const CGameStatesBinder holder;
    const bool ok =
        add ? vyn::AddBind(dtl::TypeId<CGameStates>(), holder) : vyn::RemoveBind(dtl::TypeId<CGameStates>(), holder);
    // The call stands before "&& ok" so that it runs even when the step above failed; the other
    // order would skip the row binder.
    return DefaultGameStatesActionBindings(add) && ok;
}

bool DefaultGameStatesActionBindings(bool add)
{
    const CGameStatesActionBinder holder;
    return add ? vyn::AddBind(dtl::TypeId<CGameStates::TAction>(), holder)
               : vyn::RemoveBind(dtl::TypeId<CGameStates::TAction>(), holder);
}

} // namespace qor
