#pragma once
// The conditional: (If condition statement) or
// (If condition statement anything elseStatement). The third argument of the
// four-argument form is never compiled or looked at.

namespace qor::res {
class CResLock;
} // namespace qor::res

namespace qor::vyn {

class CScriptCompiler;

class CIf {
public:
    // Two or four arguments; the condition must be bool and the statements
    // void. Any other argument count fails without emitting anything.
    [[nodiscard]] static bool Compile(const res::CResLock& node, CScriptCompiler& compiler);

    static void If(const void* record);     // the statement when the condition holds
    static void IfElse(const void* record); // slot 1 when it holds, slot 2 otherwise
};

} // namespace qor::vyn
