// Names of the game-state machine.
#include "gut/app/services/GameStatesGID.h"

namespace qor::states {

// Supplies the state loader with its document keys and the inspection bindings with their property
// and action names, so both compare against one shared spelling.
HStatic gid_VirtualUIs("VirtualUIs");
HStatic gid_mode("mode");
HStatic gid_popup("popup");
HStatic gid_ui("ui");
HStatic gid_Actions("Actions");
HStatic gid_Modules("Modules");

HStatic gid_START("START");
HStatic gid_FINISH("FINISH");
// Action name shared by timed rows; the second itself is kept in the row.
HStatic gid_clock("clock");
HStatic gid_resetclock("resetclock");

HStatic gid_LEFT("LEFT");
HStatic gid_RIGHT("RIGHT");
HStatic gid_OK("OK");
HStatic gid_LSK("LSK");
HStatic gid_RSK("RSK");
HStatic gid_ESC("ESC");
HStatic gid_ANYKEY("ANYKEY");

HStatic gid_CurrentState("CurrentState");
HStatic gid_Trigger("Trigger");
HStatic gid_Raise("Raise");

} // namespace qor::states
