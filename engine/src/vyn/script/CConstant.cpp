/*
 * Compiles a literal node into a command that has no arguments and carries the value itself. The
 * node's type picks the C++ type, and Emit stores the value with the matching Eval and return
 * type, which enclosing commands check against what they expect.
 */
#include "vyn/script/CConstant.h"

#include "res/resFileId.h"
#include "vyn/script/CScriptCompiler.h"
#include "res/CResLock.h"
#include "vyn/strings/HashString.h"

namespace qor::vyn {

namespace {

using HStr = HashString<CHStrMgrNS>;

template <class T> bool Emit(CScriptCompiler& compiler, const T& value)
{
    if (!compiler.BeginCommand(0, value)) return false;
    compiler.SetEval(&CConstant::Eval<T>, dtl::TypeId<T>());
    return compiler.EndCommand();
}

} // namespace

bool CConstant::Compile(const res::CResLock& node, CScriptCompiler& compiler)
{
    const std::uint32_t type = node.GetType();
    switch (type) {
    case res::eUnsigned:
    case res::eInt:
    case res::eFloat:
        // A number array has no single value; its second word is a table
        // index, not a number.
        if (node.GetCount() != 0) return false;
        if (type == res::eUnsigned) return Emit(compiler, node.AsUnsigned(0u));
        if (type == res::eInt) return Emit(compiler, node.AsInt(0));
        return Emit(compiler, node.AsFloat(0.0f));
    case res::eString:
    // Strings and ids both become HStr constants, so one can be compared with the other under the
    // same operand type.
    case res::eId: return Emit(compiler, node.AsStrId(HStr()));
    case res::eFileId: return Emit(compiler, node.AsFile(resFileId()));
    default: return false;
    }
}

} // namespace qor::vyn
