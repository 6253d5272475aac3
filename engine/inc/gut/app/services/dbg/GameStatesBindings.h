#pragma once
// Inspection bindings of the game-state machine.
//
// The machine (type id of CGameStates) shows "CurrentState", the current
// state's name, and one child per action row of the current state, named by
// the row's action: a bound object of type CGameStates::TAction. A row shows
// "Trigger", its target, and offers the action "Raise", which raises the
// row's action on the machine whose table holds the row exactly as game code
// would (listeners first). Nothing is shown before the first
// state is entered. Properties are read-only: neither binder writes.
//
// The bound rows point into the machine's table: an inspector reads the
// properties again after the machine changed state, as it does after any
// action.

#include "vyn/bindings/bindings.h"

namespace qor {

// The machine: properties only.
struct CGameStatesBinder : vyn::TBindHolder {
    CGameStatesBinder();

    // Appends "CurrentState" and the rows of the current state to `out`
    // while a state is current; nothing before. False for a null object.
    static bool GetProperties(dtl::TTypeId type, CPropTable& out, const void* object);
    // No actions: adds nothing; true.
    static bool GetActions(dtl::TTypeId type, CPropTable& out, const void* object);
    // Does nothing; true.
    static bool DoAction(dtl::TTypeId type, const CPropTable& parameters, void* object, const vyn::TBindName& action);
};

// One action row (CGameStates::TAction).
struct CGameStatesActionBinder : vyn::TBindHolder {
    CGameStatesActionBinder();

    // Appends "Trigger" (the row's target). False for a null object.
    static bool GetProperties(dtl::TTypeId type, CPropTable& out, const void* object);
    // Appends "Raise" with an empty parameter table. False when the entry
    // cannot be added.
    static bool GetActions(dtl::TTypeId type, CPropTable& out, const void* object);
    // "Raise": raises the row's action on the machine whose table holds the
    // row; a row outside any machine's table raises nothing. Any other action does nothing. True (false only for
    // a null object).
    static bool DoAction(dtl::TTypeId type, const CPropTable& parameters, void* object, const vyn::TBindName& action);
};

// Registers (true) or removes (false) the machine's binder under the type id
// of CGameStates, then does the same for the action rows. Always true.
bool DefaultGameStatesBindings(bool add);
// Registers or removes the action-row binder under the type id of
// CGameStates::TAction. Always true.
bool DefaultGameStatesActionBindings(bool add);

} // namespace qor
