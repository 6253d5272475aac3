// Binding set of the memory view: nothing to register in this engine.
#include "vyn/bindings/bindings_default.h"

namespace qor::vyn {

bool defaultBindings_memory(bool) { return true; }

bool extraBindings_memory(bool) { return true; }

} // namespace qor::vyn
