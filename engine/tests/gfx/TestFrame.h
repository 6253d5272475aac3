/*
 * Stands in for a scene frame so that a test can drive a spatial node by hand. A test sets a box
 * or a sphere, and UpdateSpatial turns it into a fixed volume and writes it into the attached
 * node. It also counts refreshes and records the last debug draw mode, so tests can check what was
 * called.
 */
#pragma once
// A scene frame for the spatial index tests: a box or a sphere in world
// space, its flags and its group's flags.

#include "dtl/vector.h"
#include "gfx/spatial/CSpatialNode.h"
#include "gfx/spatial/ISpatialFrame.h"
#include "phy/col/FixedDir.h"

namespace qortest {

class CTestFrame : public qor::gfx::ISpatialFrame {
public:
    using V3 = qor::GVec3<float>;

    CTestFrame(unsigned type, unsigned flags, const unsigned* groupFlags)
        : mType(type), mFlags(flags), mGroupFlags(groupFlags)
    {}

    void SetBox(V3 lo, V3 hi)
    {
        mSphere = false;
        mLo = lo;
        mHi = hi;
    }
    void SetSphere(V3 c, float r)
    {
        mSphere = true;
        mLo = c;
        mRadius = r;
    }
    // The fixed volume UpdateSpatial writes.
    qor::phy::col::FixedVol<float> GetVol() const
    {
        using qor::phy::col::FixedDir;
        auto v = qor::phy::col::FixedVol<float>::Empty();
        if (mSphere) {
            float sums[9] = {};
            FixedDir::AddToRanges(mLo, mRadius, v.mRanges, sums);
        } else {
            // The bits of c choose the corner, so all eight are added: c = 5 gives high x, low y,
            // high z.
            for (unsigned c = 0; c < 8; ++c)
                FixedDir::AddToRanges(V3{(c & 4) ? mHi.x : mLo.x, (c & 2) ? mHi.y : mLo.y, (c & 1) ? mHi.z : mLo.z},
                                      v.mRanges);
        }
        return v;
    }

    // The group's flags are read through the pointer on each call, so a later change shows; a null
    // pointer gives 0x100.
    TSpatialInfo GetSpatialInfo() const override { return {mType, mFlags, mGroupFlags ? *mGroupFlags : 0x100u}; }
    void UpdateSpatial(bool) override
    {
        ++mUpdates;
        if (mNode) mNode->mVol = GetVol();
        // Marks another frame's node dirty while this refresh is still running.
        if (mAlsoDirty && mAlsoDirty->GetSpatialNode()) (void)mAlsoDirty->GetSpatialNode()->SetDirty();
    }
    void DrawDebug(qor::vyn::dbg::IGuiDebugObj*, qor::dtl::GFlags<int> mode) const override { mDrawnMode = mode.Get(); }
    qor::gfx::CSpatialNode* GetSpatialNode() const override { return mNode; }
    void SetSpatialNode(qor::gfx::CSpatialNode* node) override { mNode = node; }

    unsigned mType;
    unsigned mFlags;
    const unsigned* mGroupFlags;
    bool mSphere = false;
    V3 mLo{0, 0, 0}, mHi{0, 0, 0};
    float mRadius = 0;
    int mUpdates = 0;
    mutable int mDrawnMode = -1;
    CTestFrame* mAlsoDirty = nullptr; // queued from this frame's refresh
    qor::gfx::CSpatialNode* mNode = nullptr;
};

} // namespace qortest
