// Inspection binders of the shading chain: shader, shader instance and its
// passes, variation, program and its stages, pixel mode. Only the shader
// instance takes values back (its edited parameters).
#include "BinderCommon.h"
#include "gal/BakedTexture.h"
#include "gal/Geometry.h"
#include "gal/RenderManager.h"
#include "gal/Shader.h"
#include "gal/ShaderInstance.h"
#include "gal/Variation.h"
#include "gal/base/ProgramBase.h"
#include "gal/base/TextureBase.h"
#include "gal/bindings/galBindings.h"
#include "vyn/bindings/BindedObj.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/script/CScript.h"

namespace qor {

CShaderInstance_Pass::CShaderInstance_Pass(const gal::CShaderInstance* instance, std::uint32_t pass)
    : mInstance(instance), mPass(pass)
{}

CShaderInstance_Pass::~CShaderInstance_Pass() = default;

namespace gal {

using namespace binding;

namespace {

template <class T> vynBindedObj Ref(dtl::CRefCount* owner, T* object, bool writable)
{
    vynBindedObj ref;
    if (object) ref._init(dtl::TypeId<T>(), owner, writable ? object : nullptr, object);
    return ref;
}

// A parameter that refers to a resource is shown as a reference to it
// (owning); null when the entry is of another type.
vynBindedObj ResourceParam(const CPropType* type, const void* value)
{
    if (!value) return {};
    if (IsPropTypeOf<dtl::CRefPtrConst<CTextureBase>>(type)) {
        auto* t = const_cast<CTextureBase*>(static_cast<const dtl::CRefPtrConst<CTextureBase>*>(value)->get());
        vynBindedObj ref = Ref<CTextureBase>(t, t, true);
        return ref.IsValid() ? ref : vynBindedObj();
    }
    if (IsPropTypeOf<dtl::CRefPtr<CBakedTexture>>(type)) {
        CBakedTexture* b = static_cast<const dtl::CRefPtr<CBakedTexture>*>(value)->get();
        return Ref<CBakedTexture>(b, b, false);
    }
    if (IsPropTypeOf<dtl::CRefPtrConst<CGeometry>>(type)) {
        auto* g = const_cast<CGeometry*>(static_cast<const dtl::CRefPtrConst<CGeometry>*>(value)->get());
        return Ref<CGeometry>(g, g, true);
    }
    return {};
}

bool IsResourceParam(const CPropType* type)
{
    return IsPropTypeOf<dtl::CRefPtrConst<CTextureBase>>(type) || IsPropTypeOf<dtl::CRefPtr<CBakedTexture>>(type) ||
           IsPropTypeOf<dtl::CRefPtrConst<CGeometry>>(type);
}

// The name of the render pass with index `pass` in the shader's manager.
HStr PassName(const CRenderManager* manager, std::uint32_t pass)
{
    if (!manager) return HStr();
    for (std::uint32_t i = 0; i < manager->GetPassCount(); ++i) {
        const galPass p = manager->GetPass(i);
        if (p.mIndex == static_cast<std::int32_t>(pass)) return p.mName;
    }
    return HStr();
}

const char* BlendName(std::uint32_t mode)
{
    static const char* const kNames[] = {"Modulate", "Additive", "Burn", "None"};
    return mode < 4 ? kNames[mode] : "Invalid";
}

const char* CullName(std::uint32_t face)
{
    static const char* const kNames[] = {"Back", "Front", "FrontAndBack"};
    return face < 3 ? kNames[face] : "Invalid";
}

} // namespace

vyn::TBindName GenerateID(TPixelMode::EFunction function)
{
    static const char* const kNames[] = {"Never", "Less", "Equal", "NotEqual", "LEqual", "Greater", "GEqual", "Always"};
    const auto i = static_cast<std::uint32_t>(function);
    return HStr(i < 8 ? kNames[i] : "Invalid");
}

CShader* TShaderBinder::GetImp(dtl::TTypeId type, const void* object)
{
    return OfKind<CShader>(type, object, eResourceShader);
}

bool TShaderBinder::_GetProperties(CPropTable& out, const CShader& shader)
{
    auto* self = const_cast<CShader*>(&shader);
    // The shader's own table, read-only: the inspector gets a copy of it.
    TPropTableImp* defaults = shader.mConstants.GetImp();
    bool ok = Added(out.Add<std::uint32_t>(HStr("Handle"), shader.mID)) &&
              Added(out.Add<vynBindedObj>(HStr("DefaultParams"), Ref<TPropTableImp>(defaults, defaults, false))) &&
              Added(out.Add<HStr>(HStr("Category"), HStr("Passes")));
    const CRenderManager* manager = shader.GetRenderManager();
    const std::uint32_t passes = manager ? manager->GetPassCount() : 0u;
    for (std::uint32_t i = 0; ok && i < passes; ++i) {
        const galPass pass = manager->GetPass(i);
        if (pass.mIndex < 0 || pass.mIndex >= static_cast<std::int32_t>(CShader::kMaxPasses)) continue;
        const vyn::CScript* script = shader.GetScript(static_cast<std::uint32_t>(pass.mIndex));
        if (!script || (script->GetElementCount() == 0 && !script->HasProgram())) continue;
        // Held through the shader, which owns its scripts.
        vynBindedObj ref;
        ref._init(dtl::TypeId<vyn::CScript>(), self, nullptr, script);
        ok = Added(out.Add<vynBindedObj>(pass.mName, ref));
    }
    return ok;
}

bool TShaderInstanceBinder::_GetProperties(CPropTable& out, const CShaderInstance& instance)
{
    auto* shader = const_cast<CShader*>(instance.GetShader());
    bool ok = Added(out.Add<vynBindedObj>(HStr("Shader"), Ref<CShader>(shader, shader, true))) &&
              Added(out.Add<HStr>(HStr("Category"), HStr("Params")));
    const ptable_raw& params = instance.mParams.mRaw;
    for (std::uint32_t i = 0; ok && i < params.size(); ++i) {
        const CPropType* type = params.type(i);
        const void* value = params.value(i);
        const CPropDef def(params.entry(i)->mDef);
        if (!type || !value) {
            // A pointer entry without a variable: shown with its type's
            // default so that the places of the later ones stay.
            const CPropDef shown = type ? CPropDef(def.GetName(), type->mBuilder->mDirect) : CPropDef();
            ok = Added(out.AddDefaults(&shown, 1));
        } else if (IsResourceParam(type)) {
            ok = Added(out.Add<vynBindedObj>(def.GetName(), ResourceParam(type, value)));
        } else {
            ok = Added(out.AddDef(CPropDef(def.GetName(), type->mBuilder->mDirect), value));
        }
    }
    ok = ok && Added(out.Add<HStr>(HStr("Category"), HStr("Passes")));
    if (instance.mDirty) return ok;
    const CRenderManager* manager = shader ? shader->GetRenderManager() : nullptr;
    for (std::uint32_t pass = 0; ok && pass < CShaderInstance::kMaxPasses; ++pass) {
        if ((instance.mPassMask & (1u << pass)) == 0) continue;
        auto* view = dtl::NewRefCounted<CShaderInstance_Pass>(&instance, pass);
        ok = view && Added(out.Add<vynBindedObj>(PassName(manager, pass), Ref<CShaderInstance_Pass>(view, view, true)));
    }
    return ok;
}

bool TShaderInstanceBinder::_SetProperties(const CPropTable& in, CShaderInstance& instance)
{
    const std::uint32_t marker = in.Find(HStr("Category"), PropTypeOf<HStr>());
    const std::uint32_t first = marker == CPropTable::INVALID_PROPERTY ? 0u : marker + 1u;
    ptable_raw& params = instance.mParams.mRaw;
    bool copied = false;
    for (std::uint32_t i = 0; i < params.size(); ++i) {
        const std::uint32_t at = first + i;
        if (at >= in.GetSize() || (in.GetFlags(at) & 1u) == 0) continue;
        const CPropType* given = in.GetType(at);
        const CPropType* type = params.type(i);
        // Only a value of the parameter's own type is copied: another type
        // (a larger one among them) would write past the parameter's slot.
        // Resources are never set this way.
        if (!type || !type->IsSameFamily(given) || IsResourceParam(type)) continue;
        void* target = params.value(i);
        const void* source = in.GetValuePtr(at);
        if (!target || !source) continue;
        instance.mDirty = true;
        params.entry(i)->mFlags |= 1u;
        type->mBuilder->mDirect->Copy(target, source);
        copied = true;
    }
    if (copied) instance._Update(false, true);
    return true;
}

bool TShaderPassBinder::_GetProperties(CPropTable& out, const CShaderInstance_Pass& pass)
{
    const CShaderInstance* instance = pass.mInstance.get();
    if (!instance || pass.mPass >= CShaderInstance::kMaxPasses) return true;
    const std::int32_t index = instance->GetPassVariation(pass.mPass);
    const CShaderInstance::TPassIDs& ids = instance->GetPassIDs(pass.mPass);
    auto* shader = const_cast<CShader*>(instance->GetShader());
    CVariation* variation = shader && index >= 0 && static_cast<std::uint32_t>(index) < shader->GetVariationCount()
                                ? &shader->mVariations[static_cast<std::uint32_t>(index)]
                                : nullptr;
    // The variation lives in its shader: the reference holds the shader.
    return Added(out.Add<std::uint32_t>(HStr("VariationIdx"), static_cast<std::uint32_t>(index))) &&
           Added(out.Add<std::uint32_t>(HStr("VariationID"), ids.first)) &&
           Added(out.Add<std::uint32_t>(HStr("ParamsID"), ids.second)) &&
           Added(out.Add<vynBindedObj>(HStr("Variation"), Ref<CVariation>(shader, variation, false)));
}

bool TVariationBinder::_GetProperties(CPropTable& out, const CVariation& variation)
{
    auto* program = const_cast<CProgramBase*>(variation.mProgram.get());
    // The pixel mode is part of the variation, which has no count of its
    // own: the entry holds a copy of it.
    auto* mode = dtl::NewRefCounted<CBoundCopy<TPixelMode>>(variation.mPixelMode);
    return mode && Added(out.Add<vynBindedObj>(HStr("Program"), Ref<CProgramBase>(program, program, false))) &&
           Added(out.Add<vynBindedObj>(HStr("PixelMode"), Ref<TPixelMode>(mode, &mode->mValue, false)));
}

bool TProgramBinder::_GetProperties(CPropTable& out, const CProgramBase& program)
{
    CPixelProgram* pixel = program.mPixelProgram.get();
    CVertexProgram* vertex = program.mVertexProgram.get();
    return Added(out.Add<std::uint32_t>(HStr("Handle"), program.mProgramID)) &&
           Added(out.Add<std::uint32_t>(HStr("Streams"), program.mStreams)) &&
           Added(out.Add<vynBindedObj>(HStr("PixelProgram"), Ref<CPixelProgram>(pixel, pixel, false))) &&
           Added(out.Add<vynBindedObj>(HStr("VertexProgram"), Ref<CVertexProgram>(vertex, vertex, false)));
}

template <class TStage> bool TStageBinder<TStage>::_GetProperties(CPropTable& out, const TStage& stage)
{
    auto* code = dtl::NewRefCounted<CBoundCopy<dtl::string>>(dtl::string());
    if (!code) return false;
    code->mValue.append(stage.GetCode(), stage.GetCodeLength());
    vynBindedObj ref;
    ref._init(dtl::TypeId<dtl::string>(), code, &code->mValue, &code->mValue);
    return Added(out.Add<vynBindedObj>(HStr("Code"), ref));
}

template struct TStageBinder<CPixelProgram>;
template struct TStageBinder<CVertexProgram>;

bool TPixelModeBinder::_GetProperties(CPropTable& out, const TPixelMode& mode)
{
    return Added(out.Add<std::uint32_t>(HStr("ID"), mode.mID)) &&
           Added(out.Add<bool>(HStr("DepthWrite"), mode.mDepthWrite)) &&
           Added(out.Add<HStr>(HStr("DepthFunc"), GenerateID(mode.mDepthFunc))) &&
           Added(out.Add<HStr>(HStr("BlendMode"), HStr(BlendName(mode.mBlendMode)))) &&
           Added(out.Add<bool>(HStr("AlphaEnabled"), mode.mAlphaTest)) &&
           Added(out.Add<HStr>(HStr("AlphaFunc"), GenerateID(mode.mAlphaFunc))) &&
           Added(out.Add<std::uint32_t>(HStr("AlphaRef"), mode.mAlphaRef)) &&
           Added(out.Add<HStr>(HStr("CullFace"), HStr(CullName(mode.mCullFace)))) &&
           Added(out.Add<std::uint32_t>(HStr("ColorMask"), mode.mColorMask)) &&
           Added(out.Add<bool>(HStr("StencilEnabled"), mode.mStencilEnabled)) &&
           Added(out.Add<bool>(HStr("Fog"), mode.mFog));
}

} // namespace gal
} // namespace qor
