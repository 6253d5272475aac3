#pragma once
// The game-utilities module root as the application calls it: right after
// the application base's initialisation, and when the application is
// destroyed. Defined by the game-utilities library, which every program on
// the application framework links.

namespace qor {

// Registers the module's inspection bindings (its API, the scene manager's
// binders, the game-state bindings); true.
bool Init_Gut();
// Removes them.
void End_Gut();

} // namespace qor
