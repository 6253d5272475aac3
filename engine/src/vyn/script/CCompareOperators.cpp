/*
 * Compiles the script's comparison commands and evaluates them. An operator's static table maps an
 * operand type to a use count and an evaluation function. Compiling a node compiles both operands,
 * looks up the first one's return type in that table and sets the function found there, with bool
 * as the command's return type. When the script runs, that function evaluates both operands from
 * its record and compares them. A type must therefore be in an operator's table before a script
 * comparing such values is compiled.
 */
#include "vyn/script/CCompareOperators.h"

#include "vyn/script/CScriptCompiler.h"
#include "vyn/script/ScriptNode.h"
#include "vyn/strings/HashString.h"

namespace qor::vyn {

CCompareOperator CEq::mOperators;
CCompareOperator CNEq::mOperators;
CCompareOperator CGEq::mOperators;
CCompareOperator CLEq::mOperators;
CCompareOperator CGt::mOperators;
CCompareOperator CLt::mOperators;

const CCompareOperator::TEntry* CCompareOperator::Find(dtl::TTypeId type) const
{
    for (const TEntry& e : mTable) {
        if (e.first == type) return &e;
    }
    return nullptr;
}

// A type already in the table gains a use and keeps the function it was first added with; the new
// one is ignored. Added twice and removed once, a type is still found, with a count of 1.
bool CCompareOperator::Add(dtl::TTypeId type, TEvalFn fn)
{
    for (TEntry& e : mTable) {
        if (e.first == type) {
            ++e.second;
            return true;
        }
    }
    return mTable.push_back(TEntry(type, 1u, fn)) != nullptr;
}

// Takes back one Add: the entry goes with its last use. False when the type is not in the table.
bool CCompareOperator::Remove(dtl::TTypeId type)
{
    for (TEntry& e : mTable) {
        if (e.first != type) continue;
        if (e.second > 1) {
            --e.second;
        } else {
            // Erasing changes the table this loop walks, so the function must return without
            // another step of the loop.
            mTable.erase(&e);
            if (mTable.empty()) mTable.clear();
        }
        return true;
    }
    return false;
}

bool CCompareOperator::Compile(const res::CResLock& node, CScriptCompiler& compiler) const
{
    if (ScriptArgCount(node) != 2) return false;
    if (!compiler.BeginCommand(2)) return false;
    if (!compiler.Compile(ScriptArg(node, 0)) || !compiler.Compile(ScriptArg(node, 1))) return false;
    // Return types can be asked for only after the operands are compiled, and the first operand's
    // type alone picks the function.
    const dtl::TTypeId t0 = compiler.GetReturnType(0);
    const TEntry* entry = Find(t0);
    if (!entry) return false;
    compiler.SetEval(entry->third, dtl::TypeId<bool>());
    // That function reads both operands as the same T, so the types must match exactly. Nothing is
    // converted: an unsigned int compared with a float does not compile.
    return compiler.GetReturnType(1) == t0 && compiler.EndCommand();
}

bool CEq::Compile(const res::CResLock& node, CScriptCompiler& compiler) { return mOperators.Compile(node, compiler); }

bool CNEq::Compile(const res::CResLock& node, CScriptCompiler& compiler) { return mOperators.Compile(node, compiler); }

bool CGEq::Compile(const res::CResLock& node, CScriptCompiler& compiler) { return mOperators.Compile(node, compiler); }

bool CLEq::Compile(const res::CResLock& node, CScriptCompiler& compiler) { return mOperators.Compile(node, compiler); }

// Both operands are evaluated, first then second, and copied: an owner's
// command may answer a reference to a value that the other operand's
// evaluation overwrites.
template <class T> bool CEq::Eval(const void* record)
{
    const T a = EvalScriptArg<T>(record, 0);
    const T b = EvalScriptArg<T>(record, 1);
    return a == b;
}

template <class T> bool CNEq::Eval(const void* record)
{
    const T a = EvalScriptArg<T>(record, 0);
    const T b = EvalScriptArg<T>(record, 1);
    return a != b;
}

template <class T> bool CGEq::Eval(const void* record)
{
    const T a = EvalScriptArg<T>(record, 0);
    const T b = EvalScriptArg<T>(record, 1);
    return a >= b;
}

template <class T> bool CLEq::Eval(const void* record)
{
    const T a = EvalScriptArg<T>(record, 0);
    const T b = EvalScriptArg<T>(record, 1);
    return a <= b;
}

using HStr = HashString<CHStrMgrNS>;
// The template bodies are in this file, so a type needs its instantiation here before other files
// can add its Eval to a table. Strings get equality only, no ordering.
template bool CEq::Eval<unsigned int>(const void*);
template bool CEq::Eval<float>(const void*);
template bool CEq::Eval<HStr>(const void*);
template bool CNEq::Eval<unsigned int>(const void*);
template bool CNEq::Eval<float>(const void*);
template bool CNEq::Eval<HStr>(const void*);
template bool CGEq::Eval<unsigned int>(const void*);
template bool CGEq::Eval<float>(const void*);
template bool CLEq::Eval<unsigned int>(const void*);
template bool CLEq::Eval<float>(const void*);

} // namespace qor::vyn
