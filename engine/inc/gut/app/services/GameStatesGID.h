#pragma once
// Names the game-state machine reads and raises: keys of "game.states"
// documents, actions with a meaning of their own, the default input actions
// and the names of its inspection bindings. Each text is part of the
// "game.states" format or of the inspector's view and must never change.

#include "vyn/strings/HashString.h"

namespace qor::states {

using HStatic = vyn::StaticHashString<vyn::CHStrMgrNS>;

// Document keys.
extern HStatic gid_VirtualUIs;
extern HStatic gid_mode;
extern HStatic gid_popup;
extern HStatic gid_ui;
extern HStatic gid_Actions;
extern HStatic gid_Modules;

// Actions with a meaning of their own.
extern HStatic gid_START;
extern HStatic gid_FINISH;
extern HStatic gid_clock;
extern HStatic gid_resetclock;

// What the default key and touch handlers raise.
extern HStatic gid_LEFT;
extern HStatic gid_RIGHT;
extern HStatic gid_OK;
extern HStatic gid_LSK;
extern HStatic gid_RSK;
extern HStatic gid_ESC;
extern HStatic gid_ANYKEY;

// Inspection bindings.
extern HStatic gid_CurrentState;
extern HStatic gid_Trigger;
extern HStatic gid_Raise;

} // namespace qor::states
