// Binding set of the profiler: nothing to register in this engine.
#include "vyn/bindings/bindings_default.h"

namespace qor::vyn {

bool defaultBindings_profiller(bool) { return true; }

bool extraBindings_profiller(bool) { return true; }

} // namespace qor::vyn
