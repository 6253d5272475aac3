#pragma once
// The shadow-map binder: writes a shadow map and its texture-space
// projection into the shader parameters "ShadowMap" and "ShadowMapProj" of
// the receivers and casters of one shadow result, and numbers the casters
// through "ShadowId" (k / 255 for the k-th entry of the caster list,
// counting from 1, not clamped).
//
// Main thread only.

#include <cstdint>

#include "dtl/refcount.h"
#include "dtl/vector.h"
#include "gal/base/TextureBase.h"
#include "gfx/renderservices/phases/CParamsBinder.h"
#include "gfx/renderservices/phases/CShadowPhase.h"
#include "numeric/matrix.h"

namespace qor::gfx {

class CShadowMapPhaseParamsBinder : public CParamsBinder {
public:
    using TTextureRef = dtl::CRefPtrConst<gal::CTextureBase>;

    struct TData {
        const TTextureRef* mTexture;
        const GMat4x4<float>* mProjection;
    };

    class CBinder : public CShaderBinder {
    public:
        // Copies the datum's values, looks the three slots up and adds the
        // entries of the two the shader has.
        void Init(const gal::CShaderInstance& instance, const TData& data);

        GMat4x4<float> mProjection{};
        TTextureRef mTexture;
        std::int32_t mShadowIdSlot = -1;
        std::int32_t mProjectionSlot = -1;
        std::int32_t mTextureSlot = -1;
    };

    ~CShadowMapPhaseParamsBinder() override;

    // Binds the map and the receiver projection into the receivers, the map
    // and the caster projection into the casters, then the casters' ids.
    // True.
    bool Update(TTextureRef texture, const CShadowPhase::CResult& result, const GMat4x4<float>& receiverProjection,
                const GMat4x4<float>& casterProjection);

protected:
    const CShaderBinder* _GetBinder(const gal::CShaderInstance& instance, const void* user) override;

private:
    void WriteShadowIds(const CShadowPhase::CResult& result);
    // The scene frames of a result list, for the base's walk.
    const dtl::svector<const CScnFrame*>& Frames(const dtl::svector<const ISpatialFrame*>& list);

    dtl::svector<CBinder> mBinders;
    dtl::svector<const CScnFrame*> mFrames;
};

} // namespace qor::gfx
