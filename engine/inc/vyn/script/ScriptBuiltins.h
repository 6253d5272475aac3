#pragma once
// The built-in vocabulary of scripts, for owners of a CCompiler.

namespace qor::vyn {

class CCompiler;

// Registers the built-in commands under their names: "Eq", "NEq", "GEq",
// "LEq", "If", "Switch", "And", "Or", "Seq", "Return", and the constant
// compiler under the empty name. Names registered before keep their first
// function. Not registers no name: scripts have no negation. True when every
// name was registered here; false when one was taken already or memory ran
// out (the others are registered all the same).
bool RegisterScriptCommands(CCompiler& compiler);

// Adds (or, for Remove, takes back) one registration of the built-in
// comparison operators: Eq and NEq of unsigned, float and names, GEq and LEq
// of unsigned and float. An owner calls Add once when built and Remove once
// when destroyed. False when memory ran out (Add) or nothing was registered (Remove).
[[nodiscard]] bool AddCompareOperators();
bool RemoveCompareOperators();

} // namespace qor::vyn
