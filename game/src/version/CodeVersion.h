#pragma once
// The version of the game's code, as the credits and the online features
// show and report it.

// The version as text, "1.0.0": a static buffer that lives as long as the
// program; the same text at every call. Thread-safe.
const char* Brevinar_GetCodeVersionString();
// The version as one number, 10000.
int Brevinar_GetCodeVersionNumber();
