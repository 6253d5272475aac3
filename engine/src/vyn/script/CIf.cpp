/*
 * Compiles a conditional command, with or without an else branch, and runs it. The node's argument
 * count picks the form and its evaluation function; at run time the condition is evaluated first,
 * then only the branch it selects.
 */
#include "vyn/script/CIf.h"

#include "vyn/script/CScriptCompiler.h"
#include "vyn/script/ScriptNode.h"

namespace qor::vyn {

bool CIf::Compile(const res::CResLock& node, CScriptCompiler& compiler)
{
    const std::uint32_t argc = ScriptArgCount(node);
    if (argc != 2 && argc != 4) return false;
    const bool withElse = argc == 4;
    // Counts compiled arguments, not the node's: the else form has four in the node but compiles
    // three, so node argument 3 becomes compiled argument 2.
    if (!compiler.BeginCommand(withElse ? 3u : 2u)) return false;

    bool ok = compiler.Compile(ScriptArg(node, 0)) && compiler.Compile(ScriptArg(node, 1));
    // The else form's third argument is a placeholder and is never read.
    if (ok && withElse) ok = compiler.Compile(ScriptArg(node, 3));
    if (withElse)
        compiler.SetEval(&CIf::IfElse, dtl::TypeId<void>());
    else
        compiler.SetEval(&CIf::If, dtl::TypeId<void>());

    // The condition must be exactly bool, as a number is not converted, and the branches must
    // return nothing because the evaluation functions read them as void.
    ok = ok && compiler.GetReturnType(0) == dtl::TypeId<bool>() && compiler.GetReturnType(1) == dtl::TypeId<void>() &&
         (!withElse || compiler.GetReturnType(2) == dtl::TypeId<void>());
    return ok && compiler.EndCommand();
}

void CIf::If(const void* record)
{
    if (EvalScriptArg<bool>(record, 0)) EvalScriptArg<void>(record, 1);
}

void CIf::IfElse(const void* record)
{
    if (EvalScriptArg<bool>(record, 0))
        EvalScriptArg<void>(record, 1);
    else
        EvalScriptArg<void>(record, 2);
}

} // namespace qor::vyn
