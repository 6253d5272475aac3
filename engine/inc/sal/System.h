#pragma once
// Start and end of the system layer: the first thing of the engine that the
// platform shell starts at launch, before anything else of the engine.
//
// Init, in order: the C-library part, the debug call stack, the default
// debug logger, the interned-string manager, the platform network layer.
// End is the reverse (for a shutdown this program never performs).

namespace qor::sal {

// The four arguments (logger and profiler flags, two sizes) have no use on
// this platform. Returns whether the debug call stack started (always true
// here); the caller does not test it.
bool Init(bool logger, bool profiler, unsigned int, unsigned int);
// Ends the platform network layer; dumps the interned strings and ends their
// manager; logs the memory data; removes the default debug logger; ends the
// call stack. Every interned-string handle must be gone by then.
void End();

} // namespace qor::sal
