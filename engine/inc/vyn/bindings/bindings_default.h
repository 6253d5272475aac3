#pragma once
// The runtime's own binding sets, registered and removed together.
//
// Each set function takes a flag: true registers the set's bindings (and
// attaches the objects it publishes), false removes them. All report true.
// The file, memory and profiler sets are empty, and so are all the extra sets.

namespace qor::vyn {

// Calls ExtraBindings(false) first, then, with the flag, the api, Community,
// file, memory, profiler and statistics sets in that order. Always true.
// Needs the bindings and expose registries (vyn/bindings/bindings.h).
bool DefaultBindings(bool add);
// Calls every extra set with the flag, in the same order. Always true.
bool ExtraBindings(bool add);

// The empty sets.
bool defaultBindings_file(bool add);
bool extraBindings_file(bool add);
bool defaultBindings_memory(bool add);
bool extraBindings_memory(bool add);
bool defaultBindings_profiller(bool add);
bool extraBindings_profiller(bool add);

} // namespace qor::vyn
