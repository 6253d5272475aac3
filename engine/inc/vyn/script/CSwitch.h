#pragma once
// (Switch selector case0 statement0 case1 statement1 ... [default]): runs the
// statement of the first case equal to the selector, or the default (present
// when the argument count is even) when none is. Selectors are int,
// unsigned or case-insensitive names; the case values are constant nodes of
// exactly the matching node type (int, unsigned, id) and may repeat (the
// first one wins). The case values are held in the command's payload.

namespace qor::res {
class CResLock;
} // namespace qor::res

namespace qor::vyn {

class CScriptCompiler;

class CSwitch {
public:
    // Fails for no argument, a selector of another type, a missing or
    // mistyped case value, or a statement or default that is not void.
    [[nodiscard]] static bool Compile(const res::CResLock& node, CScriptCompiler& compiler);

    // The evaluation of a switch over T (int, unsigned int or a
    // case-insensitive name), with or without a default statement.
    template <class T, bool WithDefault> static void Eval(const void* record);
};

} // namespace qor::vyn
