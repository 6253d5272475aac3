/*
 * Compiles and runs the command that ends a script with a value. Compile accepts one argument
 * whose type equals that of the variable bound in CContext::mReturnPtr, then picks the matching
 * Eval instantiation. Eval evaluates the argument, stores the value and raises CContext::mExit,
 * which CSeq tests after each statement.
 */
#include "vyn/script/CReturn.h"

#include "vyn/script/CContext.h"
#include "vyn/script/CScriptCompiler.h"
#include "vyn/script/ScriptNode.h"
#include "vyn/strings/HashString.h"

namespace qor::vyn {

namespace {
using HStr = HashString<CHStrMgrNS>;
} // namespace

bool CReturn::Compile(const res::CResLock& node, CScriptCompiler& compiler)
{
    if (ScriptArgCount(node) != 1) return false;
    if (!compiler.BeginCommand(1) || !compiler.Compile(ScriptArg(node, 0))) return false;

    const dtl::TTypeId type = compiler.GetReturnType(0);
    // The result variable has to be bound before compiling, because its type decides what is
    // accepted.
    if (type != CContext::mReturnPtr.type_id()) return false;
    if (type == dtl::TypeId<unsigned int>())
        compiler.SetEval(&CReturn::Eval<unsigned int>, dtl::TypeId<void>());
    else if (type == dtl::TypeId<int>())
        compiler.SetEval(&CReturn::Eval<int>, dtl::TypeId<void>());
    else if (type == dtl::TypeId<HStr>())
        compiler.SetEval(&CReturn::Eval<HStr>, dtl::TypeId<void>());
    else
        return false;
    return compiler.EndCommand();
}

template <class T> void CReturn::Eval(const void* record)
{
    TScriptValue<T> value = EvalScriptArg<T>(record, 0);
    // The caller may have changed the result variable since compiling; never
    // write a value into a variable of another type.
    if (T* result = CContext::mReturnPtr.get<T>()) *result = value;
    // Set even if nothing was stored, so the script still ends here.
    CContext::mExit = true;
}

template void CReturn::Eval<unsigned int>(const void*);
template void CReturn::Eval<int>(const void*);
template void CReturn::Eval<HStr>(const void*);

} // namespace qor::vyn
