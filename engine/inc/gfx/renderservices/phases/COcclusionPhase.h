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
#include "gfx/renderservices/phases/RenderStats.h"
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
    // The phase's tunables and counters, their ids kept between frames.
    struct TStats {
        rstat::TStat<bool> mEnableOcclusion{rstat::kHints, "EnableOcclusion"};
        rstat::TStat<bool> mMergeOccluders{rstat::kHints, "MergeOccluders"};
        rstat::TStat<bool> mEnableContribution{rstat::kHints, "EnableContribution"};
        rstat::TStat<float> mContributionFactor{rstat::kHints, "ContributionFactor"};
        rstat::TStat<float> mContributionMinDistance{rstat::kHints, "ContributionMinDistance"};
        rstat::TStat<bool> mEnableDrawOccluders{rstat::kHints, "EnableDrawOccluders"};
        rstat::TStat<vyn::TStatName> mTraceObjOcclusion{rstat::kHints, "TraceObjOcclusion"};
        rstat::TStat<int> mNumOccluders{rstat::kCounters, "NumOcluddlers"};
        rstat::TStat<int> mNullOccluders{rstat::kCounters, "NullOccluders"};
        rstat::TStat<int> mMergedOccluders{rstat::kCounters, "MergedOccluders"};
        rstat::TStat<int> mUsedOccluders{rstat::kCounters, "UsedOccluders"};
        rstat::TStat<int> mAABBTests{rstat::kCounters, "AABB_OccTest"};
        rstat::TStat<int> mSphereTests{rstat::kCounters, "SPH_OccTest"};
        rstat::TStat<int> mTotalObjects{rstat::kCounters, "Total_Objects"};
        rstat::TStat<int> mTotalOccluded{rstat::kCounters, "Total_Occluded"};
    };

    TStats mStats;
    dtl::vector<CScnOccluder*> mOccluders;
    dtl::vector<const CScnFrame*> mReflectors;
    dtl::vector<const CScnFrame*> mObjects;
    dtl::vector<const CScnFrame*> mLights;
};

} // namespace qor::gfx
