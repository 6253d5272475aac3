#pragma once
// The commands of the graphics layer in shader pass scripts ("variation
// scripts"), beside the language's own (If, Switch, And, Or, Seq, Return,
// constants) and the comparisons:
//
//   (Get Name)                 an instance parameter, typed as the parameter
//   (GetGlobal Name)           a global parameter, typed as the global
//   (GetSemantics geometry)    unsigned: the geometry's vertex-format bits, 0 without one
//   (HasTexture texture)       bool: a texture is set
//   (HasSemantics geometry streams)
//                              bool: a geometry is set and has every listed
//                              stream; `streams` is an unsigned mask or a list
//                              of stream ids ("Position" ... "SkinRot")
//   (IsValid bakedTexture)     bool: a baked texture is set and baked
//
// While a script is compiled and evaluated, vyn::CContext::mDataPtr points
// at a gal::CContext (Shader.h): names resolve to slots of its mParams and
// mGlobals once, at compile time, and an evaluation reads the entry by slot.
// "Get" and "GetGlobal" need the compiler's user data to be a
// gal::CCompilerData, into which they append the slots they read.
//
// "Get" accepts parameters of type unsigned, float, int, case-insensitive
// name, texture, baked texture and geometry; "GetGlobal" unsigned, int, name
// and texture. Both read only values held in the table itself (not through
// a pointer entry). Evaluation checks the slot against the table it reads
// and answers a default value when the table does not hold it, so a script
// can never read outside a table.

#include <cstdint>

#include "vyn/strings/HashString.h"

namespace qor::res {
class CResLock;
} // namespace qor::res

namespace qor::vyn {
class CCompiler;
class CScriptCompiler;
} // namespace qor::vyn

namespace qor::gal {

class CGet {
public:
    [[nodiscard]] static bool Compile(const res::CResLock& node, vyn::CScriptCompiler& compiler);
};

class CGetGlobal {
public:
    [[nodiscard]] static bool Compile(const res::CResLock& node, vyn::CScriptCompiler& compiler);
};

class CGetSemantics {
public:
    [[nodiscard]] static bool Compile(const res::CResLock& node, vyn::CScriptCompiler& compiler);
    static std::uint32_t Eval(const void* record);
};

class CHasTexture {
public:
    [[nodiscard]] static bool Compile(const res::CResLock& node, vyn::CScriptCompiler& compiler);
    static bool Eval(const void* record);
};

class CHasSemantics {
public:
    [[nodiscard]] static bool Compile(const res::CResLock& node, vyn::CScriptCompiler& compiler);
    static bool Eval(const void* record);
};

class CIsValid {
public:
    [[nodiscard]] static bool Compile(const res::CResLock& node, vyn::CScriptCompiler& compiler);
    static bool Eval(const void* record);
};

// The vertex-format bit of a stream id of "HasSemantics" ("Position" 0x2 ...
// "SkinRot" 0x400); 0 for any other name.
std::uint32_t GetStreamBit(const vyn::HashString<vyn::CHStrMgrNS>& name);

// Registers the six commands under their names in `compiler` (a name
// registered before keeps its first function). False when one could not be
// registered.
[[nodiscard]] bool RegisterVariationScriptCommands(vyn::CCompiler& compiler);

} // namespace qor::gal
