#pragma once
// The light phase: decides once a frame which lights act on each visible
// object and partitions the objects into light groups, every object of a
// group lit by exactly the same lights. It draws nothing and changes
// nothing; its only output is the list of groups.
//
// Candidates of an object (by the centre of its spatial node's sphere):
// a directional light always, with contribution 2; a point or spot light
// whose spatial sphere centre lies nearer than its "range max", with 1
// inside "range base" and 1 - d / range max beyond it. A light whose own
// switch is off (CScnLight::IsEnabled) is never a candidate. The strongest
// `LightsPerObject` candidates win; equal contributions go to the light
// made first (CScnLight::GetSerial), never to an address. A group's lights
// are kept in that same order, so identical sets compare equal.
//
// Without enabled lights, one group with no lights holds every object. An
// object without spatial node, or without candidates, joins no group (its
// materials keep the light values they had).
//
// Storage (candidates, groups and their lists) is kept between frames.
// Main thread only.

#include <cstdint>

#include "dtl/pair.h"
#include "dtl/vector.h"
#include "numeric/vector.h"

namespace qor::gfx {

class CScnFrame;
struct TRenderData;

class CLightPhase {
public:
    class CGroup {
    public:
        // The group's lights (at most LightsPerObject), ordered by serial.
        dtl::svector<const CScnFrame*> mLights;
        // The objects lit by exactly these, in the order of the render data.
        dtl::svector<const CScnFrame*> mObjects;
    };

    class CResult {
    public:
        // The next group, emptied (storage kept); null when no group could
        // be had.
        CGroup* Push();
        // Gives the last group back (its contents stay until its next Push).
        void Pop()
        {
            if (mUsed) --mUsed;
        }
        void Clear() { mUsed = 0; }
        std::uint32_t GetCount() const { return mUsed; }
        CGroup* Begin() { return mGroups.data(); }
        CGroup* End() { return mGroups.data() + mUsed; }
        const CGroup* Begin() const { return mGroups.data(); }
        const CGroup* End() const { return mGroups.data() + mUsed; }

    private:
        std::uint32_t mUsed = 0;
        dtl::svector<CGroup> mGroups;
    };

    // Fills result from the data's Objects and Lights and the LightsPerObject
    // of its Lighting record. A range of another element type than frame
    // pointers counts as empty.
    void Execute(const TRenderData& data, CResult& result);

private:
    struct TActiveLight {
        const CScnFrame* mFrame;
        GVec3<float> mCentre;
        float mRangeBase;
        float mRangeMax;
        bool mDirectional;
    };

    dtl::svector<TActiveLight> mActive;
    dtl::svector<dtl::pair<float, const CScnFrame*>> mCandidates;
};

} // namespace qor::gfx
