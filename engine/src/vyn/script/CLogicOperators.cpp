/*
 * Compiles and evaluates the logical commands for not, and, and or. The two-operand commands share
 * one compile step and differ only in the evaluation function they pass to it. Operands must be of
 * type bool, and the result is bool too, so these commands can be nested in each other.
 */
#include "vyn/script/CLogicOperators.h"

#include "vyn/script/CScriptCompiler.h"
#include "vyn/script/ScriptNode.h"

namespace qor::vyn {

bool CLogicOperator::Compile(const res::CResLock& node, CScriptCompiler& compiler, bool (*eval)(const void*))
{
    if (ScriptArgCount(node) != 2) return false;
    if (!compiler.BeginCommand(2)) return false;
    compiler.SetEval(eval, dtl::TypeId<bool>());
    if (!compiler.Compile(ScriptArg(node, 0)) || compiler.GetReturnType(0) != dtl::TypeId<bool>()) return false;
    // The first operand is known to be bool here, so matching its type makes the second bool as
    // well.
    if (!compiler.Compile(ScriptArg(node, 1)) || compiler.GetReturnType(1) != compiler.GetReturnType(0)) return false;
    return compiler.EndCommand();
}

bool CNot::Compile(const res::CResLock& node, CScriptCompiler& compiler)
{
    if (ScriptArgCount(node) != 1) return false;
    if (!compiler.BeginCommand(1)) return false;
    compiler.SetEval(&CNot::Eval, dtl::TypeId<bool>());
    if (!compiler.Compile(ScriptArg(node, 0)) || compiler.GetReturnType(0) != dtl::TypeId<bool>()) return false;
    return compiler.EndCommand();
}

bool CNot::Eval(const void* record) { return !EvalScriptArg<bool>(record, 0); }

bool CAnd::Compile(const res::CResLock& node, CScriptCompiler& compiler)
{
    return CLogicOperator::Compile(node, compiler, &CAnd::Eval);
}

// The second operand is evaluated only when the first is true, so a command there may rely on the
// first test, and its effects are skipped otherwise.
bool CAnd::Eval(const void* record) { return EvalScriptArg<bool>(record, 0) && EvalScriptArg<bool>(record, 1); }

bool COr::Compile(const res::CResLock& node, CScriptCompiler& compiler)
{
    return CLogicOperator::Compile(node, compiler, &COr::Eval);
}

// A true first operand settles the result and the second is not evaluated.
bool COr::Eval(const void* record) { return EvalScriptArg<bool>(record, 0) || EvalScriptArg<bool>(record, 1); }

} // namespace qor::vyn
