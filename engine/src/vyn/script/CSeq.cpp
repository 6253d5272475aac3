/*
 * Runs statements in order. Compile stores their count as the payload, since Eval receives only
 * the record, and requires each to return void. Eval stops once a statement has set
 * CContext::mExit, so a nested CReturn ends enclosing sequences too.
 */
#include "vyn/script/CSeq.h"

#include "vyn/script/CContext.h"
#include "vyn/script/CScriptCompiler.h"
#include "vyn/script/ScriptNode.h"

namespace qor::vyn {

bool CSeq::Compile(const res::CResLock& node, CScriptCompiler& compiler)
{
    const std::uint32_t n = ScriptArgCount(node);
    if (!compiler.BeginCommand(n, n)) return false;
    for (std::uint32_t i = 0; i < n; ++i) {
        if (!compiler.Compile(ScriptArg(node, i)) || compiler.GetReturnType(i) != dtl::TypeId<void>()) return false;
    }
    compiler.SetEval(&CSeq::Eval, dtl::TypeId<void>());
    return compiler.EndCommand();
}

void CSeq::Eval(const void* record)
{
    const unsigned int n = ScriptPayload<unsigned int>(record);
    for (unsigned int i = 0; i < n; ++i) {
        EvalScriptArg<void, unsigned int>(record, i);
        if (CContext::mExit) return;
    }
}

} // namespace qor::vyn
