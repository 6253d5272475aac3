/*
 * Gives the materials of shadow receivers and casters the shadow map and its projection, and
 * numbers the casters. Update binds the receivers and then the casters, each with their own
 * matrix, through a table of binders indexed by shader id. The caster ids are written last,
 * because they need the slots that binding has looked up.
 */
#include "gfx/renderservices/phases/CShadowMapPhaseParamsBinder.h"

#include "gal/Shader.h"
#include "gal/ShaderInstance.h"
#include "gfx/api/CMaterial.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/CVisual.h"

namespace qor::gfx {

// Copies the matrix and the texture, because TData only points at arguments of Update while Add is
// given addresses that must stay good after it.
void CShadowMapPhaseParamsBinder::CBinder::Init(const gal::CShaderInstance& instance, const TData& data)
{
    mCount = 0;
    mProjection = *data.mProjection;
    mTexture = *data.mTexture;
    // Looked up but not added to the list: the value differs from caster to caster, so
    // WriteShadowIds sets it.
    mShadowIdSlot = instance.Find(CPropDef(TPropName("ShadowId"), PropTypeOf<float>()));
    mTextureSlot = instance.Find(CPropDef(TPropName("ShadowMap"), PropTypeOf<TTextureRef>()));
    mProjectionSlot = instance.Find(CPropDef(TPropName("ShadowMapProj"), PropTypeOf<GMat4x4<float>>()));
    (void)Add(mTextureSlot, &mTexture);
    (void)Add(mProjectionSlot, &mProjection);
}

CShadowMapPhaseParamsBinder::~CShadowMapPhaseParamsBinder()
{
    // Cached entries may point into mBinders, so they are dropped first.
    _Clear();
    mBinders.clear();
}

const CShaderBinder* CShadowMapPhaseParamsBinder::_GetBinder(const gal::CShaderInstance& instance, const void* user)
{
    return _GetBinderByShaderId<CBinder, TData>(mBinders, instance, user);
}

const dtl::svector<const CScnFrame*>&
CShadowMapPhaseParamsBinder::Frames(const dtl::svector<const ISpatialFrame*>& list)
{
    // Both lists in Update share this buffer, so the first must be used up before the next call
    // refills it. A failed reserve gives an empty list.
    mFrames.erase(mFrames.begin(), mFrames.end());
    if (mFrames.reserve(list.size()))
        // Every frame the spatial index holds is a scene frame.
        for (const ISpatialFrame* frame : list) (void)mFrames.push_back(static_cast<const CScnFrame*>(frame));
    return mFrames;
}

bool CShadowMapPhaseParamsBinder::Update(TTextureRef texture, const CShadowPhase::CResult& result,
                                         const GMat4x4<float>& receiverProjection,
                                         const GMat4x4<float>& casterProjection)
{
    const TData receivers{&texture, &receiverProjection};
    (void)_Update(Frames(result.mReceivers), &receivers);
    const TData casters{&texture, &casterProjection};
    (void)_Update(Frames(result.mCasters), &casters);
    WriteShadowIds(result);
    return true;
}

void CShadowMapPhaseParamsBinder::WriteShadowIds(const CShadowPhase::CResult& result)
{
    std::uint32_t k = 0;
    for (const ISpatialFrame* entry : result.mCasters) {
        // Counted before the skips, so an id follows the place in mCasters: the third caster gets
        // 3 / 255 even when the second is not an object.
        ++k;
        const auto* frame = static_cast<const CScnFrame*>(entry);
        if (!frame || frame->GetType() != eFrameType_Object) continue;
        const auto* object = static_cast<const CScnObj*>(frame);
        const float id = static_cast<float>(k) / 255.0f;
        for (int v = 0; v < object->GetNumVisuals(); ++v) {
            const CVisual* visual = object->GetVisual(v);
            if (!visual) continue;
            for (std::uint32_t m = 0; m < visual->GetMaterialCount(); ++m) {
                CMaterial* material = visual->GetMaterial(m);
                const gal::CShaderInstance* instance = material ? material->GetInstance() : nullptr;
                const gal::CShader* shader = instance ? instance->GetShader() : nullptr;
                if (!shader || shader->GetID() >= mBinders.size()) continue;
                const std::int32_t slot = mBinders[shader->GetID()].mShadowIdSlot;
                if (slot < 0) continue;
                const float* held = material->GetParam<float>(static_cast<std::uint32_t>(slot));
                // Writes only a changed value, so a caster that keeps its place in the list costs
                // no parameter update.
                if (held && *held != id) (void)material->SetParam<float>(static_cast<std::uint32_t>(slot), id);
            }
        }
    }
}

} // namespace qor::gfx
