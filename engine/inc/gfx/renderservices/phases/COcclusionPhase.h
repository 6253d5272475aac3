#pragma once
// The occlusion phase: the second step of the default render service's
// culling. From the frames the cull phase found and the cull camera's eye
// it makes the three lists the renderer sees: objects to draw, lights and
// reflectors. Objects hidden behind occluders are dropped (occluders are
// tested nearest first, after merging neighbours and dropping occluders
// that others hide); with contribution culling on, so are objects whose
// projected size is too small.
//
// Tunables (group "RenderService_Hints", written with their defaults by
// every construction, read every frame): "EnableOcclusion" (true),
// "MergeOccluders" (true), "EnableContribution" (false),
// "ContributionFactor" (0.035), "ContributionMinDistance" (25),
// "EnableDrawOccluders" (false), "TraceObjOcclusion" (empty). Counters of
// "RenderService": "NumOcluddlers", "NullOccluders", "MergedOccluders",
// "UsedOccluders", "AABB_OccTest", "SPH_OccTest", "Total_Objects",
// "Total_Occluded".
//
// The lists keep their storage between frames and stay valid until the
// next Execute. Main thread only.

#include "dtl/vector.h"
#include "numeric/vector.h"

namespace qor::gfx {

class CScnFrame;
class CScnOccluder;

class COcclusionPhase {
public:
    // Empty lists (16 occluders and 64 objects reserved); writes the
    // tunables' defaults.
    COcclusionPhase();

    void Execute(const GVec3<float>& eye, const dtl::vector<const CScnFrame*>& frames);

    const dtl::vector<CScnOccluder*>& GetOccluders() const { return mOccluders; }
    const dtl::vector<const CScnFrame*>& GetObjects() const { return mObjects; }
    const dtl::vector<const CScnFrame*>& GetLights() const { return mLights; }
    const dtl::vector<const CScnFrame*>& GetReflectors() const { return mReflectors; }

    // The steps of Execute.
    void _gather(const GVec3<float>& eye, const dtl::vector<const CScnFrame*>& frames);
    void _optimize(const GVec3<float>& eye);
    // Drops occluders another one hides; one pass can leave pairs untested,
    // so callers run it twice.
    void _clear();
    void _apply(const GVec3<float>& eye, const dtl::vector<const CScnFrame*>& frames);

private:
    dtl::vector<CScnOccluder*> mOccluders;
    dtl::vector<const CScnFrame*> mReflectors;
    dtl::vector<const CScnFrame*> mObjects;
    dtl::vector<const CScnFrame*> mLights;
};

} // namespace qor::gfx
