/*
 * Feeds the first two lights of a CLightPhase group to the shader parameters of the objects'
 * materials. Init looks up the slots, computes the values into the binder's own arrays and
 * registers pointers to them with Add; the base class writes them out later through Update. The
 * binder must therefore stay in place until that is done.
 */
#include "gfx/renderservices/phases/CLightPhaseParamsBinder.h"

#include "gal/Shader.h"
#include "gal/ShaderInstance.h"
#include "gfx/api/CScnLight.h"

namespace qor::gfx {

namespace {

std::int32_t SlotOf(const gal::CShaderInstance& instance, const char* name, const CPropType* type)
{
    return instance.Find(CPropDef(TPropName(name), type));
}

} // namespace

void CLightPhaseParamsBinder::CBinder::Init(const gal::CShaderInstance& instance, const CLightPhase::CGroup& group)
{
    mCount = 0;
    const CPropType* vec3 = PropTypeOf<GVec3<float>>();
    const CPropType* color = PropTypeOf<gal::TColor>();
    mDirSlots[0] = SlotOf(instance, "LightDir0", vec3);
    mPosSlots[0] = SlotOf(instance, "LightPos0", vec3);
    mColorSlots[0] = SlotOf(instance, "LightColor0", color);
    mDirSlots[1] = SlotOf(instance, "LightDir1", vec3);
    mPosSlots[1] = SlotOf(instance, "LightPos1", vec3);
    mColorSlots[1] = SlotOf(instance, "LightColor1", color);
    bool any = false;
    for (int i = 0; i < 2; ++i) any = any || mDirSlots[i] >= 0 || mPosSlots[i] >= 0 || mColorSlots[i] >= 0;
    if (!any) return;

    // Group lists are in serial order, so index 0 is the light made first, not the strongest.
    const std::uint32_t n = group.mLights.size() < 2 ? group.mLights.size() : 2u;
    for (std::uint32_t i = 0; i < n; ++i) {
        const auto* light = static_cast<const CScnLight*>(group.mLights[i]);
        if (light->GetLightType() == eLightType_Directional) {
            mVectors[i] = light->GetDirection();
            (void)Add(mDirSlots[i], &mVectors[i]);
        } else {
            const CHierarchyNode* node = light->GetNode();
            mVectors[i] = node ? node->GetGlobal().mPos : GVec3<float>{0.f, 0.f, 0.f};
            (void)Add(mPosSlots[i], &mVectors[i]);
        }
        // Intensity scales alpha as well: (1, 0.5, 0, 1) at intensity 2 is stored as (2, 1, 0, 2).
        const gal::TColor& d = light->GetDiffuse();
        const float k = light->GetIntensity();
        mColors[i] = gal::TColor(d.r * k, d.g * k, d.b * k, d.a * k);
        (void)Add(mColorSlots[i], &mColors[i]);
    }
}

CLightPhaseParamsBinder::~CLightPhaseParamsBinder()
{
    // The cache holds plain pointers to binders, so it is emptied before mBinders lets them go.
    _Clear();
    mBinders.clear();
}

const CShaderBinder* CLightPhaseParamsBinder::_GetBinder(const gal::CShaderInstance& instance, const void* user)
{
    return _GetBinderByShaderId<CBinder, CLightPhase::CGroup>(mBinders, instance, user);
}

} // namespace qor::gfx
