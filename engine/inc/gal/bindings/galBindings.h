#pragma once
// Inspection binders of the graphics back end: the render API and its render
// manager with the manager's five resource lists, the GPU resources
// (resource, texture, baked texture, geometry, subset) and the shading chain
// (shader, shader instance and its passes, variation, program and its two
// stages, pixel mode). `gal::DefaultBindings` (RenderAPI.h) registers them;
// the render API calls it when it is made and when it goes.
//
// Every reference these binders hand out keeps what it names alive for as
// long as the table holds it: a counted object holds itself, a part of one
// holds its whole (a variation its shader), the render manager and the render
// API hold the object that keeps the render API (`CRenderAPI::mKeeper`), and
// what has no owner at all (a pixel mode, a stage's source) is shown as a copy
// the entry owns.

#include <cstdint>

#include "dtl/refcount.h"
#include "dtl/string.h"
#include "gal/base/PixelMode.h"
#include "vyn/bindings/CBinder.h"

namespace qor {

namespace gal {
class CRenderAPI;
class CRenderManager;
class CResource;
class CTextureBase;
class CBakedTexture;
class CGeometry;
class CSubSet;
class CShader;
class CShaderInstance;
class CVariation;
class CProgramBase;
class CProgramStage;
class CVertexProgram;
class CPixelProgram;
} // namespace gal

// One of the render manager's pools as a node of its own: 0 textures,
// 1 shaders, 2 geometries, 3 baked textures, 4 render targets. Made anew for
// every read of the manager; the table entry holds its only reference.
template <std::uint32_t N> class RenderManager_ResourceList : public dtl::CRefCount {
public:
    static_assert(N < 5, "the render manager has five resource lists");
    // Holds the object that keeps the manager's render API (when it has one).
    explicit RenderManager_ResourceList(gal::CRenderManager* manager);

    gal::CRenderManager* mManager;
    dtl::CRefPtr<dtl::CRefCount> mKeeper;
};

// One render pass of a shader instance as a node of its own. Holds the
// instance, so the pass stays meaningful while the table lives.
class CShaderInstance_Pass : public dtl::CRefCount {
public:
    CShaderInstance_Pass(const gal::CShaderInstance* instance, std::uint32_t pass);
    ~CShaderInstance_Pass() override;

    dtl::CRefPtrConst<gal::CShaderInstance> mInstance;
    std::uint32_t mPass;
};

namespace gal {

// A copy the table entry owns, for what has no counted owner of its own.
template <class T> class CBoundCopy : public dtl::CRefCount {
public:
    explicit CBoundCopy(const T& value) : mValue(value) {}
    T mValue;
};

// "RenderManager", "RenderTarget", "RenderMachine" (always empty): held
// through the render API's keeper.
struct TRenderAPIBinder : CBinder<CRenderAPI, TRenderAPIBinder> {
    static bool _GetProperties(CPropTable& out, const CRenderAPI& api);
};

// "ShaderCount", "TextureCount", "BakedTextureCount", "GeometryCount",
// "TargetsCount", then the five lists "Textures", "Shaders", "Geometries",
// "BakedTextures", "Targets".
struct TRenderManagerBinder : CBinder<CRenderManager, TRenderManagerBinder> {
    static bool _GetProperties(CPropTable& out, const CRenderManager& manager);
};

// Every resource of the list by name, each entry holding a count on it.
template <std::uint32_t N> struct TResourceListBinder : CBinder<RenderManager_ResourceList<N>, TResourceListBinder<N>> {
    static bool _GetProperties(CPropTable& out, const RenderManager_ResourceList<N>& list);
};

// "ID"; the action "Reload".
struct TResourceBinder : CBinder<CResource, TResourceBinder> {
    static bool _GetProperties(CPropTable& out, const CResource& resource);
    static bool _GetActions(CPropTable& out, const CResource& resource);
    // "Reload": runs the loader with its kept argument and, only when it
    // succeeded, tells every reload listener; false when the loader failed.
    // Without a loader nothing happens (true). Other names: true.
    static bool _DoAction(const CPropTable& parameters, CResource& resource, const vyn::TBindName& action);
};

// "Type" ("2D", "Cube", "3D"), "Format", "MemSize", "SizeX", "SizeY",
// "SizeZ", "MipCount", "HasAlpha"; the actions "Show" ("Position", "Size")
// and "Hide".
struct TTextureBinder : CBinder<CTextureBase, TTextureBinder> {
    // A texture bound as one, or a resource of the texture kind.
    static CTextureBase* GetImp(dtl::TTypeId type, const void* object);
    static bool _GetProperties(CPropTable& out, const CTextureBase& texture);
    static bool _GetActions(CPropTable& out, const CTextureBase& texture);
    static bool _DoAction(const CPropTable& parameters, CTextureBase& texture, const vyn::TBindName& action);
};

// "Valid", "Texture" (the render-target texture, counted).
struct TBakedTextureBinder : CBinder<CBakedTexture, TBakedTextureBinder> {
    static CBakedTexture* GetImp(dtl::TTypeId type, const void* object);
    static bool _GetProperties(CPropTable& out, const CBakedTexture& baked);
};

// "PrimitiveType", "VtxCount", "IdxCount", "Semantics" (a nested table of
// nine bools).
struct TGeometryBinder : CBinder<CGeometry, TGeometryBinder> {
    static CGeometry* GetImp(dtl::TTypeId type, const void* object);
    static bool _GetProperties(CPropTable& out, const CGeometry& geometry);
};

// "ID", "RangeIdx", "RangeVtx", "MaxIdxSize", "MaxVtxSize".
struct TSubSetBinder : CBinder<CSubSet, TSubSetBinder> {
    static bool _GetProperties(CPropTable& out, const CSubSet& subset);
};

// "Handle", "DefaultParams" (read-only nested table), then under "Passes"
// the variation-selection script of each pass that has one, by pass name.
struct TShaderBinder : CBinder<CShader, TShaderBinder> {
    static CShader* GetImp(dtl::TTypeId type, const void* object);
    static bool _GetProperties(CPropTable& out, const CShader& shader);
};

// "Shader", under "Params" one entry per parameter (textures, baked textures
// and geometries as references), under "Passes" one pass node per pass in use.
struct TShaderInstanceBinder : CBinder<CShaderInstance, TShaderInstanceBinder> {
    static bool _GetProperties(CPropTable& out, const CShaderInstance& instance);
    // Copies the modified parameter entries (matched by place after the
    // first "Category") into the instance and updates it when anything was
    // copied. An entry of another value type than its parameter, and the
    // reference entries, are never copied. True.
    static bool _SetProperties(const CPropTable& in, CShaderInstance& instance);
};

// "VariationIdx", "VariationID", "ParamsID", "Variation" (read-only, held
// through its shader).
struct TShaderPassBinder : CBinder<CShaderInstance_Pass, TShaderPassBinder> {
    static bool _GetProperties(CPropTable& out, const CShaderInstance_Pass& pass);
};

// "Program" (read-only, counted), "PixelMode" (a read-only copy).
struct TVariationBinder : CBinder<CVariation, TVariationBinder> {
    static bool _GetProperties(CPropTable& out, const CVariation& variation);
};

// "Handle", "Streams", "PixelProgram", "VertexProgram".
struct TProgramBinder : CBinder<CProgramBase, TProgramBinder> {
    static bool _GetProperties(CPropTable& out, const CProgramBase& program);
};

// "Code": a zero-terminated copy of the stage's source text (the entry owns
// it), bound as a `dtl::string`.
template <class TStage> struct TStageBinder : CBinder<TStage, TStageBinder<TStage>> {
    static bool _GetProperties(CPropTable& out, const TStage& stage);
};

// "ID", "DepthWrite", "DepthFunc", "BlendMode", "AlphaEnabled", "AlphaFunc",
// "AlphaRef", "CullFace", "ColorMask", "StencilEnabled", "Fog".
struct TPixelModeBinder : CBinder<TPixelMode, TPixelModeBinder> {
    static bool _GetProperties(CPropTable& out, const TPixelMode& mode);
};

// The name of a compare function ("Never" ... "Always", else "Invalid").
vyn::TBindName GenerateID(TPixelMode::EFunction function);

} // namespace gal
} // namespace qor
