#pragma once
// (Return value): writes the value to the caller's result variable
// (CContext::mReturnPtr) and sets CContext::mExit, which ends every Seq that
// encloses it. It stops nothing by itself.

#include "vyn/script/CScript.h"

namespace qor::res {
class CResLock;
} // namespace qor::res

namespace qor::vyn {

class CScriptCompiler;

class CReturn {
public:
    // Exactly one argument, whose value type must be the type that
    // CContext::mReturnPtr holds at compile time and one of unsigned, int or
    // a case-insensitive name.
    [[nodiscard]] static bool Compile(const res::CResLock& node, CScriptCompiler& compiler);

    template <class T> static void Eval(const void* record);
};

} // namespace qor::vyn
