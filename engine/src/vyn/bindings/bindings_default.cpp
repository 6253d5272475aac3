// The runtime's own binding sets, registered and removed together.
#include "vyn/bindings/bindings_default.h"

#include "vyn/bindings/bindings_Community.h"
#include "vyn/bindings/bindings_api.h"
#include "vyn/bindings/bindings_stats.h"

namespace qor::vyn {

// Adds or removes the runtime's binding sets by passing one flag to each set in turn.
// DefaultBindings removes the extra sets first in both directions. Results of single sets are not
// collected, so both functions return true.
bool DefaultBindings(bool add)
{
    ExtraBindings(false);
    defaultBindings_api(add);
    defaultBindings_Community(add);
    defaultBindings_file(add);
    defaultBindings_memory(add);
    defaultBindings_profiller(add);
    defaultBindings_stats(add);
    return true;
}

bool ExtraBindings(bool add)
{
    extraBindings_api(add);
    extraBindings_Community(add);
    extraBindings_file(add);
    extraBindings_memory(add);
    extraBindings_profiller(add);
    extraBindings_stats(add);
    return true;
}

} // namespace qor::vyn
