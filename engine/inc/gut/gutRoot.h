#pragma once
// The game-utilities module root: what starting and ending the module does.

#include "gut/app/GutRoot.h"

namespace qor {

// Registers (true) or removes (false) the module's API binder with its
// "gutAPI" attachment, then the scene manager's and the game states'
// bindings. Defined with the API binder.
bool DefaultBindingAPI(bool add);

} // namespace qor
