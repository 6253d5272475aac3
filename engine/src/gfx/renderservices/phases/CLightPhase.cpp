/*
 * Sorts a frame's objects into groups that share one set of lights. Execute counts the active
 * lights first: with none, a single group without lights takes the objects. Otherwise it caches
 * places and ranges in mActive, then either gives the objects one common set of directional lights
 * or ranks candidates object by object in mCandidates. Light lists are put in serial order before
 * they are compared, which lets equal sets meet in one group. Both lists are scratch members, so
 * Execute must not run twice at once on the same phase.
 */
#include "gfx/renderservices/phases/CLightPhase.h"

#include <algorithm>
#include <cmath>

#include "dtl/heapsort.h"
#include "gfx/api/CScnLight.h"
#include "gfx/api/TRenderData.h"
#include "gfx/spatial/CSpatialNode.h"

namespace qor::gfx {

namespace {

using TCandidate = dtl::pair<float, const CScnFrame*>;

std::uint32_t SerialOf(const CScnFrame* light) { return static_cast<const CScnLight*>(light)->GetSerial(); }

// Strongest first; equal contributions: the light made first.
struct TStrongerFirst {
    // The serial settles ties, so the choice between equally strong lights does not depend on
    // their order in the input list.
    bool operator()(const TCandidate& a, const TCandidate& b) const
    {
        if (a.first != b.first) return a.first > b.first;
        return SerialOf(a.second) < SerialOf(b.second);
    }
};

struct TSerialOrder {
    bool operator()(const CScnFrame* a, const CScnFrame* b) const { return SerialOf(a) < SerialOf(b); }
};

// Compares position by position, so both lists must already be in serial order: {3, 7} and {7, 3}
// would count as different sets.
bool SameLights(const dtl::svector<const CScnFrame*>& a, const dtl::svector<const CScnFrame*>& b)
{
    if (a.size() != b.size()) return false;
    for (std::uint32_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

bool IsActive(const CScnFrame* frame)
{
    return frame && frame->GetType() == eFrameType_Light && static_cast<const CScnLight*>(frame)->IsEnabled();
}

float Distance(const GVec3<float>& a, const GVec3<float>& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

} // namespace

// Takes an emptied group left beyond mUsed before it grows mGroups, and returns null if growing
// fails. Growing can move the groups, so a pointer from an earlier Push must not be used after the
// next one.
CLightPhase::CGroup* CLightPhase::CResult::Push()
{
    if (mUsed == mGroups.size() && !mGroups.push_back(CGroup())) return nullptr;
    CGroup& group = mGroups[mUsed++];
    (void)group.mLights.resize(0);
    (void)group.mObjects.resize(0);
    return &group;
}

void CLightPhase::Execute(const TRenderData& data, CResult& result)
{
    result.Clear();
    const bool framesIn = data.Objects.is<const CScnFrame*>();
    const std::uint32_t objectCount = framesIn ? data.Objects.size() : 0u;
    const bool lightsIn = data.Lights.is<const CScnFrame*>();
    const std::uint32_t lightCount = lightsIn ? data.Lights.size() : 0u;

    std::uint32_t active = 0;
    for (std::uint32_t l = 0; l < lightCount; ++l) active += IsActive(FrameAt(data.Lights, l)) ? 1u : 0u;

    // Without lights nothing has to be measured, so objects without a spatial node are kept here
    // too; both paths below skip them.
    if (active == 0) {
        CGroup* group = result.Push();
        if (!group) return;
        if (!group->mObjects.reserve(objectCount)) return;
        for (std::uint32_t i = 0; i < objectCount; ++i)
            if (const CScnFrame* object = FrameAt(data.Objects, i)) (void)group->mObjects.push_back(object);
        return;
    }

    // The lights' places and ranges once per frame, not once per object.
    (void)mActive.resize(0);
    (void)mActive.reserve(active);
    for (std::uint32_t l = 0; l < lightCount; ++l) {
        const CScnFrame* frame = FrameAt(data.Lights, l);
        if (!IsActive(frame)) continue;
        const auto* light = static_cast<const CScnLight*>(frame);
        TActiveLight a{frame, GVec3<float>{0.f, 0.f, 0.f}, light->GetRangeBase(), light->GetRangeMax(), true};
        if (light->GetLightType() != eLightType_Directional) {
            const CSpatialNode* lightNode = frame->GetSpatialNode();
            const bool positional =
                light->GetLightType() == eLightType_Point || light->GetLightType() == eLightType_Spot;
            // A positional light needs a node to give its centre, and a type that is neither
            // directional, point nor spot has no ranking rule here.
            if (!positional || !lightNode) continue;
            a.mDirectional = false;
            a.mCentre = lightNode->GetSphere().mCenter;
        }
        (void)mActive.push_back(a);
    }

    const std::uint32_t perObject = data.Params.Lighting.LightsPerObject;
    // Directional lights outrank every positional one and tie among
    // themselves, so with at least LightsPerObject of them (and one at
    // least, so that no object is left without candidates) every object
    // with a node takes the same ones, those made first: one group, no
    // ranking per object.
    std::uint32_t directional = 0;
    for (const TActiveLight& a : mActive) directional += a.mDirectional ? 1u : 0u;
    if (directional != 0 && directional >= perObject) {
        CGroup* group = nullptr;
        for (std::uint32_t i = 0; i < objectCount; ++i) {
            const CScnFrame* object = FrameAt(data.Objects, i);
            if (!object || !object->GetSpatialNode()) continue;
            if (!group) {
                group = result.Push();
                if (!group) return;
                for (const TActiveLight& a : mActive)
                    if (a.mDirectional) (void)group->mLights.push_back(a.mFrame);
                // With LightsPerObject 2 and directional lights of serials 9, 4 and 6, the sort
                // gives 4, 6, 9 and the cut below leaves 4 and 6.
                if (group->mLights.size() >= 2)
                    dtl::__heapsort(group->mLights.data(), group->mLights.size(), TSerialOrder());
                // Only ever shortened: a push refused for want of memory
                // leaves fewer lights, never null ones.
                if (group->mLights.size() > perObject) (void)group->mLights.resize(perObject);
                (void)group->mObjects.reserve(objectCount);
            }
            (void)group->mObjects.push_back(object);
        }
        return;
    }
    for (std::uint32_t i = 0; i < objectCount; ++i) {
        const CScnFrame* object = FrameAt(data.Objects, i);
        const CSpatialNode* node = object ? object->GetSpatialNode() : nullptr;
        if (!node) continue;
        const GVec3<float> centre = node->GetSphere().mCenter;

        (void)mCandidates.resize(0);
        for (const TActiveLight& a : mActive) {
            // A positional light reaches 1.0 at most, so 2.0 puts each directional light ahead of
            // it at any distance.
            if (a.mDirectional) {
                (void)mCandidates.push_back(TCandidate(2.0f, a.mFrame));
                continue;
            }
            const float d = Distance(centre, a.mCentre);
            // With a base range of 10 and a maximum of 40, a distance of 5 gives 1.0, a distance
            // of 30 gives 1 - 30/40 = 0.25, and 40 is already out of range.
            if (!(d < a.mRangeMax)) continue;
            (void)mCandidates.push_back(TCandidate(d < a.mRangeBase ? 1.0f : 1.0f - d / a.mRangeMax, a.mFrame));
        }
        // An object that no light reaches joins no group. With LightsPerObject 0 the candidates
        // still exist, so the object goes on to a group with an empty light list.
        if (mCandidates.empty()) continue;
        // Only the strongest n need their order.
        const std::uint32_t n = mCandidates.size() < perObject ? mCandidates.size() : perObject;
        if (mCandidates.size() >= 2 && n > 0)
            std::partial_sort(mCandidates.begin(), mCandidates.begin() + n, mCandidates.end(), TStrongerFirst());

        CGroup* group = result.Push();
        if (!group) return;
        for (std::uint32_t k = 0; k < n; ++k) (void)group->mLights.push_back(mCandidates[k].second);
        // Strength has decided which lights are in; from here on serial order makes two objects
        // that ranked the same lights differently yield the same list.
        if (group->mLights.size() >= 2) dtl::__heapsort(group->mLights.data(), group->mLights.size(), TSerialOrder());

        // The new group's light set may be one met before.
        CGroup* target = group;
        // The bound stops short of the last group, which is the new one and would match itself. On
        // a match the new group is popped and the object joins the earlier one, whose address the
        // pop does not disturb.
        for (CGroup* g = result.Begin(); g + 1 < result.End(); ++g)
            if (SameLights(g->mLights, group->mLights)) {
                target = g;
                result.Pop();
                break;
            }
        (void)target->mObjects.push_back(object);
    }
}

} // namespace qor::gfx
