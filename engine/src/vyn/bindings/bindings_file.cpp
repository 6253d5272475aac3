// Binding set of files: nothing to register in this engine.
#include "vyn/bindings/bindings_default.h"

namespace qor::vyn {

bool defaultBindings_file(bool) { return true; }

bool extraBindings_file(bool) { return true; }

} // namespace qor::vyn
