#pragma once
// The light binder: writes the lights of one light group into the shader
// parameters of the group's objects. Per shader it looks up "LightDir0",
// "LightPos0", "LightColor0", "LightDir1", "LightPos1", "LightColor1".
//
// The first two lights of the group (in the group's order) are light 0 and
// light 1. Light i fills "LightDir<i>" with its direction when directional,
// else "LightPos<i>" with its world position; and "LightColor<i>" with its
// diffuse colour times its intensity (all four components). So a colour
// always goes with the light whose direction or position sits beside it.
//
// Main thread only.

#include "dtl/vector.h"
#include "gal/base/Color.h"
#include "gfx/renderservices/phases/CParamsBinder.h"
#include "gfx/renderservices/phases/CLightPhase.h"
#include "numeric/vector.h"

namespace qor::gfx {

class CLightPhaseParamsBinder : public CParamsBinder {
public:
    class CBinder : public CShaderBinder {
    public:
        // Looks the six slots up in instance and adds the entries group's
        // first two lights fill; nothing when the shader has none of them.
        void Init(const gal::CShaderInstance& instance, const CLightPhase::CGroup& group);

        std::int32_t mDirSlots[2] = {-1, -1};
        std::int32_t mPosSlots[2] = {-1, -1};
        std::int32_t mColorSlots[2] = {-1, -1};
        GVec3<float> mVectors[2] = {};
        gal::TColor mColors[2];
    };

    ~CLightPhaseParamsBinder() override;

    // Binds the group's lights into its objects' materials. True.
    bool Update(const CLightPhase::CGroup& group) { return _Update(group.mObjects, &group); }

protected:
    const CShaderBinder* _GetBinder(const gal::CShaderInstance& instance, const void* user) override;

private:
    dtl::svector<CBinder> mBinders;
};

} // namespace qor::gfx
