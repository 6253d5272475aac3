// Inspection binders of the shading chain: shader, shader instance and its
// passes, variation, program and its stages, pixel mode. Only the shader
// instance takes values back (its edited parameters).
#include "BinderCommon.h"
#include "dtl/vector.h"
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
    bool ok = Added(out.Add<std::uint32_t>(kHandle, shader.mID)) &&
              Added(out.Add<vynBindedObj>(kDefaultParams, Ref<TPropTableImp>(defaults, defaults, false))) &&
              Added(out.Add<HStr>(kCategory, kPasses));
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
    const ptable_raw& params = instance.mParams.mRaw;
    // "Shader", the "Params" marker, one entry per parameter and the "Passes"
    // marker go in with one insertion; then each takes its value.
    constexpr std::uint32_t kInline = 32;
    const std::uint32_t count = params.size() + 3u;
    CPropDef inlineDefs[kInline];
    const CPropType* inlineTypes[kInline];
    dtl::vector<CPropDef> moreDefs;
    dtl::vector<const CPropType*> moreTypes;
    if (count > kInline && (!moreDefs.resize(count) || !moreTypes.resize(count, nullptr))) return false;
    CPropDef* defs = count > kInline ? moreDefs.data() : inlineDefs;
    // Each parameter's type; null for a value entry that is shown as a
    // reference to its resource.
    const CPropType** types = count > kInline ? moreTypes.data() : inlineTypes;
    defs[0] = CPropDef(kShader, PropTypeOf<vynBindedObj>());
    defs[1] = CPropDef(kCategory, PropTypeOf<HStr>());
    for (std::uint32_t i = 0; i < params.size(); ++i) {
        const CPropType* type = params.type(i);
        if (!type) return false;
        const CPropDef def(params.entry(i)->mDef);
        // Resources as references; a value under the parameter's own
        // definition (its direct form when the instance holds a pointer).
        const bool resource = IsResourceParam(type);
        types[i] = type;
        if (resource)
            defs[2 + i] = CPropDef(def.GetName(), PropTypeOf<vynBindedObj>());
        else
            defs[2 + i] = type->IsPointer() ? CPropDef(def.GetName(), type->mBuilder->mDirect) : def;
        if (defs[2 + i].IsEmpty()) return false;
        if (resource) types[i] = nullptr;
    }
    defs[count - 1] = defs[1];
    const std::uint32_t at = out.AddDefaults(defs, count);
    if (at == CPropTable::INVALID_PROPERTY) return false;
    const CPropTableConst& view = out;
    auto slot = [&](std::uint32_t i) { return const_cast<void*>(view.GetValuePtr(at + i)); };
    *static_cast<vynBindedObj*>(slot(0)) = Ref<CShader>(shader, shader, true);
    *static_cast<HStr*>(slot(1)) = kParams;
    for (std::uint32_t i = 0; i < params.size(); ++i) {
        const void* value = params.value(i);
        // A pointer entry without a variable keeps its type's default, so
        // that the places of the later ones stay.
        if (!value) continue;
        if (types[i])
            types[i]->mBuilder->mDirect->Copy(slot(2 + i), value);
        else
            *static_cast<vynBindedObj*>(slot(2 + i)) = ResourceParam(params.type(i), value);
    }
    *static_cast<HStr*>(slot(count - 1)) = kPasses;
    bool ok = true;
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
    const std::uint32_t marker = in.Find(kCategory, PropTypeOf<HStr>());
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
    return Added(out.Add<std::uint32_t>(kVariationIdx, static_cast<std::uint32_t>(index))) &&
           Added(out.Add<std::uint32_t>(kVariationID, ids.first)) &&
           Added(out.Add<std::uint32_t>(kParamsID, ids.second)) &&
           Added(out.Add<vynBindedObj>(kVariation, Ref<CVariation>(shader, variation, false)));
}

bool TVariationBinder::_GetProperties(CPropTable& out, const CVariation& variation)
{
    auto* program = const_cast<CProgramBase*>(variation.mProgram.get());
    // The pixel mode is part of the variation, which has no count of its
    // own: the entry holds a copy of it.
    auto* mode = dtl::NewRefCounted<CBoundCopy<TPixelMode>>(variation.mPixelMode);
    return mode && Added(out.Add<vynBindedObj>(kProgram, Ref<CProgramBase>(program, program, false))) &&
           Added(out.Add<vynBindedObj>(kPixelMode, Ref<TPixelMode>(mode, &mode->mValue, false)));
}

bool TProgramBinder::_GetProperties(CPropTable& out, const CProgramBase& program)
{
    CPixelProgram* pixel = program.mPixelProgram.get();
    CVertexProgram* vertex = program.mVertexProgram.get();
    return Added(out.Add<std::uint32_t>(kHandle, program.mProgramID)) &&
           Added(out.Add<std::uint32_t>(kStreams, program.mStreams)) &&
           Added(out.Add<vynBindedObj>(kPixelProgram, Ref<CPixelProgram>(pixel, pixel, false))) &&
           Added(out.Add<vynBindedObj>(kVertexProgram, Ref<CVertexProgram>(vertex, vertex, false)));
}

template <class TStage> bool TStageBinder<TStage>::_GetProperties(CPropTable& out, const TStage& stage)
{
    auto* code = dtl::NewRefCounted<CBoundCopy<dtl::string>>(dtl::string());
    if (!code) return false;
    code->mValue.append(stage.GetCode(), stage.GetCodeLength());
    vynBindedObj ref;
    ref._init(dtl::TypeId<dtl::string>(), code, &code->mValue, &code->mValue);
    return Added(out.Add<vynBindedObj>(kCode, ref));
}

template struct TStageBinder<CPixelProgram>;
template struct TStageBinder<CVertexProgram>;

bool TPixelModeBinder::_GetProperties(CPropTable& out, const TPixelMode& mode)
{
    return Added(out.Add<std::uint32_t>(kID, mode.mID)) && Added(out.Add<bool>(kDepthWrite, mode.mDepthWrite)) &&
           Added(out.Add<HStr>(kDepthFunc, GenerateID(mode.mDepthFunc))) &&
           Added(out.Add<HStr>(kBlendMode, HStr(BlendName(mode.mBlendMode)))) &&
           Added(out.Add<bool>(kAlphaEnabled, mode.mAlphaTest)) &&
           Added(out.Add<HStr>(kAlphaFunc, GenerateID(mode.mAlphaFunc))) &&
           Added(out.Add<std::uint32_t>(kAlphaRef, mode.mAlphaRef)) &&
           Added(out.Add<HStr>(kCullFace, HStr(CullName(mode.mCullFace)))) &&
           Added(out.Add<std::uint32_t>(kColorMask, mode.mColorMask)) &&
           Added(out.Add<bool>(kStencilEnabled, mode.mStencilEnabled)) && Added(out.Add<bool>(kFog, mode.mFog));
}

} // namespace gal
} // namespace qor
