#pragma once
// The command table of the script language and the top-level compile.
//
// The language has no vocabulary of its own: the owner of a CCompiler
// registers a compile function per command name (the built-in commands, see
// vyn/script/ScriptBuiltins.h, and its own). The function registered under
// the empty name compiles every node that is not a function node (the
// constants).
//
//   CCompiler compiler;
//   RegisterScriptCommands(compiler);
//   int result = -1;
//   CContext::mReturnPtr = dtl::any_ptr(&result);
//   CScript script;
//   if (compiler.Compile(CResLock(&res), script)) { CContext::mExit = false; script.Eval(); }

#include <cstdint>

#include "dtl/any_ptr.h"
#include "dtl/pair.h"
#include "dtl/vector.h"
#include "vyn/strings/HashString.h"

namespace qor::res {
class CRes;
class CResLock;
} // namespace qor::res

namespace qor::vyn {

class CScript;
class CScriptCompiler;

// Emits the command of one node (and, through the compiler, its arguments);
// false when the node does not form a valid command.
using TCompileFn = bool (*)(const res::CResLock& node, CScriptCompiler& compiler);

class CCompiler {
public:
    using HStr = HashString<CHStrMgrNS>;

    CCompiler() = default;
    CCompiler(const CCompiler&) = delete;
    CCompiler& operator=(const CCompiler&) = delete;

    // Adds the command unless its name is registered already: the first
    // registration of a name wins. False when the name was taken (or memory
    // ran out) and nothing changed; a null function is refused.
    [[nodiscard]] bool Register(const HStr& name, TCompileFn fn);

    // The compile function registered under the name, or null.
    TCompileFn GetFn(const HStr& name) const;

    // Compiles the node and everything below it into `script`; `data` is
    // handed to every compile function (CScriptCompiler::mData). False when
    // any part fails (an empty lock included), and then `script` is exactly
    // as it was. A resource that names a function nobody registered fails
    // as a whole, used or not.
    [[nodiscard]] bool Compile(const res::CResLock& node, CScript& script, dtl::any_ptr data = dtl::any_ptr()) const;

private:
    dtl::vector<dtl::pair<HStr, TCompileFn>> mTable; // in registration order
};

// The compile functions of one resource's function table, for one compile.
class CCompilerContext {
public:
    // Entry i becomes the compile function of the context's function i; one
    // more last entry holds the constant compiler (null when none is
    // registered). False when a function name of the resource is not
    // registered.
    [[nodiscard]] bool Init(const res::CRes& res, const CCompiler& compiler);

    dtl::vector<TCompileFn> mFunctions;
    const res::CRes* mRes = nullptr; // the resource whose function indices these are
};

} // namespace qor::vyn
