#pragma once
// The argument vector the application base parses. On the device the
// application never sees the real process arguments: it always gets the
// single argument "DummyParam", so every named parameter takes its default.
// The real arguments go only to the platform and to the game's Create.

namespace qor::sal::app {

// "DummyParam" and a null entry.
extern char* sParams[2];

// Stores 1 and sParams. Null pointers are ignored.
void GetMainParams(int* argc, char*** argv);

} // namespace qor::sal::app
