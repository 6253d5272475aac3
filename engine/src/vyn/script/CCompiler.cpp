/*
 * Maps script function names to compile functions and starts the compilation of a script. Compile
 * has a context resolve the names of the node's resource into an array of functions in the same
 * order, then passes the node to a CScriptCompiler working on that context.
 */
#include "vyn/script/CCompiler.h"

#include "vyn/script/CScriptCompiler.h"
#include "res/CResContext.h"
#include "res/CResLock.h"

namespace qor::vyn {

// The first function registered for a name stays; a second one is refused.
bool CCompiler::Register(const HStr& name, TCompileFn fn)
{
    if (!fn || GetFn(name)) return false;
    return mTable.push_back(dtl::pair<HStr, TCompileFn>(name, fn)) != nullptr;
}

TCompileFn CCompiler::GetFn(const HStr& name) const
{
    for (const auto& entry : mTable) {
        if (entry.first == name) return entry.second;
    }
    return nullptr;
}

bool CCompiler::Compile(const res::CResLock& node, CScript& script, dtl::any_ptr data) const
{
    const res::CRes* res = node.GetRes();
    if (!res) return false;
    CCompilerContext context;
    if (!context.Init(*res, *this)) return false;
    CScriptCompiler compiler(context);
    compiler.mData = data;
    return compiler.Compile(node, script);
}

bool CCompilerContext::Init(const res::CRes& res, const CCompiler& compiler)
{
    mRes = nullptr;
    mFunctions.clear();
    const res::CResContext* context = res.GetContext();
    const std::uint32_t n = context ? context->mFnHnd.size() : 0u;
    // One slot more than there are names: with 3 names, slots 0 to 2 follow mFnHnd and slot 3
    // takes the function of the default-constructed name, or null.
    if (!mFunctions.resize(n + 1, nullptr)) return false;
    for (std::uint32_t i = 0; i < n; ++i) {
        mFunctions[i] = compiler.GetFn(context->mFnHnd[i].mName);
        // One unregistered name fails the whole resource, and mRes stays null.
        if (!mFunctions[i]) return false;
    }
    mFunctions[n] = compiler.GetFn(HashString<CHStrMgrNS>());
    mRes = &res;
    return true;
}

} // namespace qor::vyn
