#pragma once
// Constant nodes as script commands: unsigned, int and float numbers, strings
// and ids (both as case-insensitive names) and file ids. A constant command
// holds its value as its payload and answers it in place.

#include "vyn/script/CScript.h"

namespace qor::res {
class CResLock;
} // namespace qor::res

namespace qor::vyn {

class CScriptCompiler;

class CConstant {
public:
    // Compiles a single unsigned, int or float node, a string, an id or a
    // file id. Fails without emitting anything for any other node
    // (dictionary, array, reference, null, function) and for a number
    // array, which has no single value.
    [[nodiscard]] static bool Compile(const res::CResLock& node, CScriptCompiler& compiler);

    // The payload: by value for unsigned and int, by reference otherwise.
    template <class T> static TScriptValue<T> Eval(const void* record) { return ScriptPayload<T>(record); }
};

} // namespace qor::vyn
