#pragma once
// What the back end's binders share: the entry check and the kind test of
// the binders that also answer under the plain resource id.
#include <cstdint>

#include "dtl/type_id.h"
#include "gal/base/Resource.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/strings/HashString.h"

namespace qor::gal::binding {

using HStr = vyn::HashString<vyn::CHStrMgrNS>;

// The binders' keys and words, interned once (each reads as the empty name
// until the string manager starts).
using TKey = vyn::StaticHashString<vyn::CHStrMgrNS>;
inline const TKey kRenderManager("RenderManager");
inline const TKey kRenderTarget("RenderTarget");
inline const TKey kRenderMachine("RenderMachine");
inline const TKey kShaderCount("ShaderCount");
inline const TKey kTextureCount("TextureCount");
inline const TKey kBakedTextureCount("BakedTextureCount");
inline const TKey kGeometryCount("GeometryCount");
inline const TKey kTargetsCount("TargetsCount");
inline const TKey kTextures("Textures");
inline const TKey kShaders("Shaders");
inline const TKey kGeometries("Geometries");
inline const TKey kBakedTextures("BakedTextures");
inline const TKey kTargets("Targets");
inline const TKey kID("ID");
inline const TKey kReload("Reload");
inline const TKey kType("Type");
inline const TKey kFormat("Format");
inline const TKey kMemSize("MemSize");
inline const TKey kSizeX("SizeX");
inline const TKey kSizeY("SizeY");
inline const TKey kSizeZ("SizeZ");
inline const TKey kMipCount("MipCount");
inline const TKey kHasAlpha("HasAlpha");
inline const TKey kPosition("Position");
inline const TKey kSize("Size");
inline const TKey kShow("Show");
inline const TKey kHide("Hide");
inline const TKey kValid("Valid");
inline const TKey kTexture("Texture");
inline const TKey kPrimitiveType("PrimitiveType");
inline const TKey kVtxCount("VtxCount");
inline const TKey kIdxCount("IdxCount");
inline const TKey kSemantics("Semantics");
inline const TKey kRangeIdx("RangeIdx");
inline const TKey kRangeVtx("RangeVtx");
inline const TKey kMaxIdxSize("MaxIdxSize");
inline const TKey kMaxVtxSize("MaxVtxSize");
inline const TKey kHandle("Handle");
inline const TKey kDefaultParams("DefaultParams");
inline const TKey kCategory("Category");
inline const TKey kPasses("Passes");
inline const TKey kShader("Shader");
inline const TKey kParams("Params");
inline const TKey kVariationIdx("VariationIdx");
inline const TKey kVariationID("VariationID");
inline const TKey kParamsID("ParamsID");
inline const TKey kVariation("Variation");
inline const TKey kProgram("Program");
inline const TKey kPixelMode("PixelMode");
inline const TKey kStreams("Streams");
inline const TKey kPixelProgram("PixelProgram");
inline const TKey kVertexProgram("VertexProgram");
inline const TKey kCode("Code");
inline const TKey kDepthWrite("DepthWrite");
inline const TKey kDepthFunc("DepthFunc");
inline const TKey kBlendMode("BlendMode");
inline const TKey kAlphaEnabled("AlphaEnabled");
inline const TKey kAlphaFunc("AlphaFunc");
inline const TKey kAlphaRef("AlphaRef");
inline const TKey kCullFace("CullFace");
inline const TKey kColorMask("ColorMask");
inline const TKey kStencilEnabled("StencilEnabled");
inline const TKey kFog("Fog");
inline const TKey kType2D("2D");
inline const TKey kTypeCube("Cube");
inline const TKey kType3D("3D");

// An entry was appended (a full table reports the invalid index).
inline bool Added(std::uint32_t index) { return index != CPropTable::INVALID_PROPERTY; }

// The object when it was bound under T's own id, or under the plain resource
// id and is of T's kind; else null.
template <class T> T* OfKind(dtl::TTypeId type, const void* object, std::uint32_t kind)
{
    if (!object) return nullptr;
    if (type == dtl::TypeId<T>()) return static_cast<T*>(const_cast<void*>(object));
    auto* resource = static_cast<CResource*>(const_cast<void*>(object));
    return type == dtl::TypeId<CResource>() && resource->GetKind() == kind ? static_cast<T*>(resource) : nullptr;
}

} // namespace qor::gal::binding
