#pragma once
// The programs of the built-in shaders, which exist without any shader
// resource: "Simple" (textured), "Gui" (texture times vertex colour) and
// "Flat" (vertex colour). Each function builds the description of its fixed
// GLSL texts (base variation only) and asks the shader's render manager for
// the program, which also adds the description's constants to the shader.
// They are called each time the shader is built, and again after the
// graphics context was lost.

#include "dtl/refcount.h"
#include "gal/base/ProgramBase.h"

namespace qor::res {
class CResLock;
}

namespace qor::gal {

class CPPProgramDesc;
class CShader;

// Each answers the program reference, empty when the shader has no render
// API or render manager, or when the program does not compile or link.
[[nodiscard]] dtl::CRefPtrConst<CProgramBase> CreateShaderSimpleProgram(CShader* shader);
[[nodiscard]] dtl::CRefPtrConst<CProgramBase> CreateShaderGuiProgram(CShader* shader);
[[nodiscard]] dtl::CRefPtrConst<CProgramBase> CreateShaderFlatProgram(CShader* shader);

// The program of the compiled-program entry `node` (variation key 0); empty
// when the entry does not load or the program cannot be made. Nothing takes
// the place of a program that fails.
[[nodiscard]] dtl::CRefPtrConst<CProgramBase> CreateProgramFromRes(CShader* shader, const res::CResLock& node);

// The descriptions the three functions build, for callers that need the
// texts without a shader (tests, tools). False only when memory runs out.
[[nodiscard]] bool BuildSimpleProgramDesc(CPPProgramDesc& desc);
[[nodiscard]] bool BuildGuiProgramDesc(CPPProgramDesc& desc);
[[nodiscard]] bool BuildFlatProgramDesc(CPPProgramDesc& desc);

} // namespace qor::gal
