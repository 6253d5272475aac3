// SEAM: the built-in shaders are made here once the shader module exists.
#include "gal/shaders/BuiltinShaders.h"

#include "gal/Shader.h"

namespace qor::gal {

dtl::CRefPtrConst<CShader> CreateShaderSimple(CRenderManager*) { return dtl::CRefPtrConst<CShader>(); }
dtl::CRefPtrConst<CShader> CreateShaderFlat(CRenderManager*) { return dtl::CRefPtrConst<CShader>(); }
dtl::CRefPtrConst<CShader> CreateShaderGui(CRenderManager*) { return dtl::CRefPtrConst<CShader>(); }

} // namespace qor::gal
