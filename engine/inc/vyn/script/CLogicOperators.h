#pragma once
// Logic on bool values: Not, and the short-circuit And and Or, which skip
// their second operand when the first decides.

namespace qor::res {
class CResLock;
} // namespace qor::res

namespace qor::vyn {

class CScriptCompiler;

class CLogicOperator {
public:
    // Exactly two bool operands (else fails before emitting), evaluated by `eval`.
    [[nodiscard]] static bool Compile(const res::CResLock& node, CScriptCompiler& compiler, bool (*eval)(const void*));
};

class CNot {
public:
    // Exactly one bool operand.
    [[nodiscard]] static bool Compile(const res::CResLock& node, CScriptCompiler& compiler);
    static bool Eval(const void* record);
};

class CAnd {
public:
    [[nodiscard]] static bool Compile(const res::CResLock& node, CScriptCompiler& compiler);
    static bool Eval(const void* record);
};

class COr {
public:
    [[nodiscard]] static bool Compile(const res::CResLock& node, CScriptCompiler& compiler);
    static bool Eval(const void* record);
};

} // namespace qor::vyn
