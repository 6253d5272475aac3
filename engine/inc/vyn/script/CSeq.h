#pragma once
// (Seq statement...): runs its statements in order and stops after the
// first one upon whose return CContext::mExit is set. An empty Seq does
// nothing.

namespace qor::res {
class CResLock;
} // namespace qor::res

namespace qor::vyn {

class CScriptCompiler;

class CSeq {
public:
    // Every argument must compile and be void; the first failure stops.
    [[nodiscard]] static bool Compile(const res::CResLock& node, CScriptCompiler& compiler);
    static void Eval(const void* record);
};

} // namespace qor::vyn
