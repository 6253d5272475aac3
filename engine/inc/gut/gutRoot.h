#pragma once
// The game-utilities module root: what starting and ending the module does.
// A program hands { Init_Gut, End_Gut } to its application (TModuleRoot),
// which starts the module after its own base and ends it when it goes.

#include "gut/app/ModuleRoot.h"

namespace qor {

// Registers the module's inspection bindings (its API, the scene manager's
// binders, the game-state bindings); true.
bool Init_Gut();
// Removes them.
void End_Gut();

// The root to hand to the application.
inline constexpr TModuleRoot kGutModuleRoot{&Init_Gut, &End_Gut};

// Registers (true) or removes (false) the module's API binder with its
// "gutAPI" attachment, then the scene manager's and the game states'
// bindings. Defined with the API binder.
bool DefaultBindingAPI(bool add);

} // namespace qor
