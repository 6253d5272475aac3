/*
 * Splits a frame's visible frames into objects, lights and reflectors, and drops the objects that
 * occluders hide or that look too small to matter. Execute first gathers the occluders usable from
 * this eye, then sorts, prunes and merges them, and finally tests the objects against what is left
 * in mOccluders. With occlusion switched off that list is emptied, so the last step still sorts
 * the frames but hides nothing behind occluders. Switches and thresholds are read from the
 * statistics at run time, and the counters go back there.
 */
#include "gfx/renderservices/phases/COcclusionPhase.h"

#include <cmath>

#include "dtl/heapsort.h"
#include "gfx/api/CScnGrp.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/CScnOccluder.h"
#include "gfx/renderservices/phases/RenderStats.h"
#include "gfx/spatial/CSpatialNode.h"

namespace qor::gfx {

namespace {

using rstat::kHints;

// Asks for all four corners in one call, using a's current shadow volume, so UpdateObserver must
// have run on a for this eye.
bool HidesCorners(const CScnOccluder* a, const CScnOccluder* b)
{
    const GVec3<float> corners[4] = {b->GetCorner(0), b->GetCorner(1), b->GetCorner(2), b->GetCorner(3)};
    return a->IsOccluded(corners, 4);
}

// Near occluders come first because the object test stops at the first one that hides the object,
// and a near one tends to cover more of the view.
struct TNearestFirst {
    bool operator()(const CScnOccluder* a, const CScnOccluder* b) const
    {
        return a->GetNearestDistance() < b->GetNearestDistance();
    }
};

// An object without a group depends on no other flag. One in a hidden group is neither kept nor
// counted as a candidate.
bool GroupVisible(const CScnFrame* frame)
{
    const CScnGrp* group = frame->GetGroup();
    return !group || (static_cast<const CScnFrame*>(group)->GetFlags() & kFrameVisible) != 0;
}

} // namespace

COcclusionPhase::COcclusionPhase()
{
    (void)mOccluders.reserve(16);
    (void)mObjects.reserve(64);
    // These defaults appear again as arguments of the Get calls in Execute, _optimize and _apply;
    // change both places together.
    rstat::Init<bool>(kHints, "EnableOcclusion", true);
    rstat::Init<bool>(kHints, "MergeOccluders", true);
    rstat::Init<bool>(kHints, "EnableContribution", false);
    rstat::Init<float>(kHints, "ContributionFactor", 0.035f);
    rstat::Init<float>(kHints, "ContributionMinDistance", 25.0f);
    rstat::Init<bool>(kHints, "EnableDrawOccluders", false);
    rstat::Init<vyn::TStatName>(kHints, "TraceObjOcclusion", vyn::TStatName());
}

void COcclusionPhase::Execute(const GVec3<float>& eye, const dtl::vector<const CScnFrame*>& frames)
{
    if (mStats.mEnableOcclusion.Get(true)) {
        _gather(eye, frames);
        _optimize(eye);
    } else {
        (void)mOccluders.resize(0);
    }
    _apply(eye, frames);
}

void COcclusionPhase::_gather(const GVec3<float>& eye, const dtl::vector<const CScnFrame*>& frames)
{
    (void)mOccluders.resize(0);
    for (const CScnFrame* frame : frames) {
        if (!frame || frame->GetType() != eFrameType_Occluder) continue;
        // The phase rebuilds the occluder's shadow volume for this eye: the
        // occluder is the scene's, the frame list only lends it as const.
        auto* occluder = const_cast<CScnOccluder*>(static_cast<const CScnOccluder*>(frame));
        // Only occluders that accept this eye are kept, and the later steps rely on the volume
        // updated here.
        if (occluder->UpdateObserver(eye)) (void)mOccluders.push_back(occluder);
    }
    mStats.mNumOccluders.Set(static_cast<int>(mOccluders.size()));
}

void COcclusionPhase::_optimize(const GVec3<float>& eye)
{
    if (mOccluders.size() >= 2) dtl::__heapsort(mOccluders.data(), mOccluders.size(), TNearestFirst());
    _clear();
    _clear();
    if (!mStats.mMergeOccluders.Get(true)) return;
    int merged = 0;
    // A pair is merged only if a does not hide b already. Since a may grow with each merge, b is
    // tested against its latest shape, and the _clear calls after the loop remove occluders that a
    // merged one now hides.
    for (std::uint32_t a = 0; a < mOccluders.size(); ++a)
        for (std::uint32_t b = a + 1; b < mOccluders.size(); ++b)
            if (!HidesCorners(mOccluders[a], mOccluders[b]) && mOccluders[a]->MergeTo(eye, mOccluders[b])) ++merged;
    if (merged) mStats.mMergedOccluders.Add(merged);
    _clear();
    _clear();
}

void COcclusionPhase::_clear()
{
    int removed = 0;
    for (std::uint32_t i = 0; i < mOccluders.size(); ++i) {
        std::uint32_t j = i + 1;
        while (j < mOccluders.size()) {
            // After an erase at j the next occluder slides into that place, so j stays: in {A, B,
            // C}, if A hides B, index 1 now holds C and is tested next. The size is read again on
            // each turn for the same reason.
            if (HidesCorners(mOccluders[i], mOccluders[j])) {
                ++removed;
                (void)mOccluders.erase(mOccluders.begin() + j);
            } else if (HidesCorners(mOccluders[j], mOccluders[i])) {
                ++removed;
                (void)mOccluders.erase(mOccluders.begin() + i);
            } else {
                ++j;
            }
        }
    }
    if (removed) mStats.mNullOccluders.Add(removed);
}

// Frames that are not objects, lights or reflectors end up in no list; occluders were already
// taken by _gather.
void COcclusionPhase::_apply(const GVec3<float>& eye, const dtl::vector<const CScnFrame*>& frames)
{
    const bool contribution = mStats.mEnableContribution.Get(false);
    const float factor = mStats.mContributionFactor.Get(0.035f);
    const float minDistance = mStats.mContributionMinDistance.Get(25.0f);
    const vyn::TStatName traced = mStats.mTraceObjOcclusion.Get(vyn::TStatName());

    // The kept objects are written in place (at most one per frame): a
    // push per object costs more than the tests themselves.
    (void)mObjects.resize(0);
    // If the list cannot be sized up front, the loop falls back to pushing objects one at a time.
    const bool direct = mObjects.resize(frames.size());
    const CScnFrame** out = mObjects.data();
    std::uint32_t kept = 0;
    (void)mLights.resize(0);
    (void)mReflectors.resize(0);
    mStats.mUsedOccluders.Add(static_cast<int>(mOccluders.size()));

    int tests = 0;
    int candidates = 0;
    for (const CScnFrame* frame : frames) {
        if (!frame) continue;
        if (frame->GetType() == eFrameType_Object && GroupVisible(frame)) {
            ++candidates;
            const CSpatialNode* node = frame->GetSpatialNode();
            // An object outside the index has no volume to test: it is drawn.
            if (node && (frame->GetFlags() & kFrameCullable) && !mOccluders.empty()) {
                // The flag is raised only while the traced object goes through its occluder tests
                // and is lowered before the outcome is acted on.
                const bool trace = !traced.IsEmpty() && frame->GetName() == traced;
                if (trace) mStats.mEnableDrawOccluders.Set(true);
                bool hidden = false;
                for (const CScnOccluder* occluder : mOccluders) {
                    ++tests;
                    if (occluder->IsOccluded(node->mVol)) {
                        hidden = true;
                        break;
                    }
                }
                if (trace) mStats.mEnableDrawOccluders.Set(false);
                if (hidden) continue;
            }
            // Applies to objects that passed the occluder test, including those without the
            // cullable flag.
            if (contribution && node) {
                const phy::col::Range<float>* r = node->mVol.mRanges;
                const GVec3<float> c{(r[0].mMin + r[0].mMax) * 0.5f, (r[1].mMin + r[1].mMax) * 0.5f,
                                     (r[2].mMin + r[2].mMax) * 0.5f};
                const float hx = r[0].mMax - c.x, hy = r[1].mMax - c.y, hz = r[2].mMax - c.z;
                // Half the diagonal of the box, that is, the radius of the sphere around it: half
                // sides 3, 4 and 0 give 5.
                const float radius = std::sqrt(hx * hx + hy * hy + hz * hz);
                const float dx = c.x - eye.x, dy = c.y - eye.y, dz = c.z - eye.z;
                const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
                if (minDistance < d) {
                    const auto* obj = static_cast<const CScnObj*>(frame);
                    const float size = obj->GetContributionScale() * radius / d;
                    // With scale 1, radius 5 and factor 0.035, an object at distance 100 has size
                    // 0.05 and stays. At 200 it has 0.025 and goes, unless it is skinned, since 2
                    // * 0.025 = 0.05 passes.
                    const bool stays = obj->IsSkinned() ? 2.f * size > factor : size > factor;
                    if (!stays) continue;
                }
            }
            if (direct)
                out[kept++] = frame;
            else
                (void)mObjects.push_back(frame);
        } else if (frame->GetType() == eFrameType_Light) {
            (void)mLights.push_back(frame);
        } else if (frame->GetType() == eFrameType_Reflector) {
            (void)mReflectors.push_back(frame);
        }
    }
    // Cuts off the unused tail, which would otherwise be handed on as objects and spoil the count
    // below.
    if (direct) (void)mObjects.resize(kept);
    mStats.mAABBTests.Set(tests);
    mStats.mSphereTests.Set(0);
    mStats.mTotalObjects.Set(candidates);
    // Includes objects dropped for their small contribution, not just those behind an occluder.
    mStats.mTotalOccluded.Set(candidates - static_cast<int>(mObjects.size()));
}

} // namespace qor::gfx
