#pragma once
// The built-in shaders, which exist without any shader resource:
//   "Simple"  a textured surface, opaque or blended (constants "Texture",
//             "Opacity", "BlendMode" and "BlendType" as names);
//   "Flat"    vertex colour only ("BlendMode" 0, 1 or 2);
//   "Gui"     vertex colour times a texture without depth test ("BlendMode",
//             "Modulate", "FastPath", "Filter").
// Each has one program shared by three variations (0 opaque, 1 modulated
// blend, 2 additive blend) and pass scripts that pick the variation from the
// instance's constants: "DiffuseOpaque" (and for "Simple" "DiffuseBlend").
//
// The shaders are made through the render manager with loaders that build
// them in code, so the render manager rebuilds them after a loss of the
// graphics context. The render API registers them as "Simple", "GuiShader"
// and "Flat".

#include "dtl/any.h"
#include "dtl/delegate.h"
#include "dtl/refcount.h"
#include "vyn/strings/HashString.h"

namespace qor::gal {

class CRenderManager;
class CResource;
class CShader;

// The shader made by the render manager with its loader; empty when the
// manager is null or the loader failed (no program, a refused variation, a
// pass script that does not compile).
[[nodiscard]] dtl::CRefPtrConst<CShader> CreateShaderSimple(CRenderManager* manager);
[[nodiscard]] dtl::CRefPtrConst<CShader> CreateShaderFlat(CRenderManager* manager);
[[nodiscard]] dtl::CRefPtrConst<CShader> CreateShaderGui(CRenderManager* manager);

// The loaders: `resource` is the shader; the argument is not used.
[[nodiscard]] bool ReloadShaderSimple(CResource* resource, const dtl::any& argument);
[[nodiscard]] bool ReloadShaderFlat(CResource* resource, const dtl::any& argument);
[[nodiscard]] bool ReloadShaderGui(CResource* resource, const dtl::any& argument);

// The same for any name and loader.
[[nodiscard]] dtl::CRefPtrConst<CShader> CreateShader(const vyn::HashString<vyn::CHStrMgrNS>& name,
                                                      CRenderManager* manager,
                                                      const dtl::delegate<bool(CResource*, const dtl::any&)>& loader);

// The pass scripts, as given to AddPass.
extern const char* const kSwitchPassScript;       // "DiffuseOpaque" of "Flat" and "Gui"
extern const char* const kSimpleOpaquePassScript; // "DiffuseOpaque" of "Simple"
extern const char* const kSimpleBlendPassScript;  // "DiffuseBlend" of "Simple"

} // namespace qor::gal
