#pragma once
// The program form of a compiled script: the entry command's tree of
// built-in commands laid out as a flat list of operations.
//
// Conditions (comparisons, And, Or, Not) become jumps, so no bool is ever
// returned; constants are read where they are used instead of being called;
// Seq, If, Switch and Return become jumps and writes. Owners' commands stay
// what they are: the program calls their records, and they evaluate their
// own arguments through the records as before. Evaluation order, short
// circuits, the writes of Return and the checks of CContext::mExit are those
// of the records, so a program and the records always agree.
//
// Operations follow one another by tail calls; every jump goes forward, so
// an evaluation runs each operation at most once.

namespace qor::vyn {

class CScript;

// Builds the program of the script's entry and hands it to the script
// (CScript::SetProgram). False, and the script keeps running its records,
// when the entry is not a built-in statement or condition, when a record
// does not read back as the compiler wrote it, or when memory ran out.
[[nodiscard]] bool BuildScriptProgram(CScript& script);

} // namespace qor::vyn
