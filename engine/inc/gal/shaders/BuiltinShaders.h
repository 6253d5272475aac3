#pragma once
// The built-in shaders "Simple", "Flat" and "Gui", made in code through the
// render manager with loaders that rebuild them after a context loss.
//
// SEAM: until the built-in shaders are built, each function makes no shader
// and returns an empty reference (the render API then registers nothing
// under that name).

#include "dtl/refcount.h"

namespace qor::gal {

class CRenderManager;
class CShader;

dtl::CRefPtrConst<CShader> CreateShaderSimple(CRenderManager* manager);
dtl::CRefPtrConst<CShader> CreateShaderFlat(CRenderManager* manager);
dtl::CRefPtrConst<CShader> CreateShaderGui(CRenderManager* manager);

} // namespace qor::gal
