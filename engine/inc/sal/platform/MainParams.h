#pragma once
// The argument vector the application base parses. On the device the
// application never sees the real process arguments: it always gets the
// single argument "DummyParam", so every named parameter takes its default.
// The real arguments go only to the platform and to the game's Create.

namespace qor::sal::app {

// "DummyParam" and a null entry.
extern char* sParams[2];

// Stores 1 and sParams, or what SetMainParams handed over. Null pointers are
// ignored.
void GetMainParams(int* argc, char*** argv);

// Hands the application another argument vector (borrowed: it must outlive
// every application started meanwhile); a null vector or a count below 1 goes
// back to the device's single "DummyParam". For a port that passes its real
// arguments, and for tests.
void SetMainParams(int argc, char** argv);

} // namespace qor::sal::app
