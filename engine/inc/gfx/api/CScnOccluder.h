#pragma once
// An occluder: an opaque upright shape of the scene, a polygon outline in the
// x-y plane extruded upwards along z by a height. Seen from an eye it casts a
// shadow volume of five planes (left, bottom, right, top, front); whatever
// lies entirely inside all five is hidden. Outline, heights and eye are world
// coordinates: the frame's transform is not applied to them.
//
// Document keys, read on the occluder's node itself (not under
// "Properties"): "silhouette" (the outline: an array of three-float points,
// or a binary array of 12-byte points; x and y form the outline, the smallest
// z the base height) and "height" (a number). Without either key the
// occluder is built without outline and never accepts an observer; a key of
// the wrong kind, or an outline of fewer than two points, refuses it.
//
// Use per frame: UpdateObserver(eye), then MergeTo between accepted
// occluders (nearest first), then the IsOccluded tests. The tests read the
// planes as the last accepted UpdateObserver and the merges since left them;
// after a refused UpdateObserver they are meaningless. Degenerate outlines
// (every point on one ray from the eye) give non-finite planes, unchecked.
//
// Main thread only.

#include "dtl/vector.h"
#include "gfx/api/CScnFrame.h"
#include "phy/col/FixedVol.h"

namespace qor::gfx {

// A plane n.p - d: a point is inside when the value is not negative.
struct TOccluderPlane {
    GVec3<float> mNormal{0.f, 0.f, 0.f};
    float mD = 0.f;

    float Distance(const GVec3<float>& p) const { return mNormal.x * p.x + mNormal.y * p.y + mNormal.z * p.z - mD; }
};

class CScnOccluder : public CScnFrame {
public:
    enum EPlane : unsigned { ePlane_Left, ePlane_Bottom, ePlane_Right, ePlane_Top, ePlane_Front, ePlane_Count };

    CScnOccluder() : CScnFrame(eFrameType_Occluder, 0x109u) {}
    ~CScnOccluder() override;

    // Makes the hierarchy root named name, links it under parent when given,
    // runs the frame initialisation and reads the outline from doc. False
    // when the frame was refused, a key has the wrong kind or SetUp refused
    // the outline (a notice names the document).
    [[nodiscard]] bool Init(const THStr& name, const res::CResLock& doc, CHierarchyNode* parent, CWorld* world,
                            bool skipVisuals);

    // Replaces the outline by the x-y parts of points (in order), the base
    // height by their smallest z and the height by height, and the frame's
    // flag word by 0x101 (visible and enabled: the spatial index finds only
    // enabled frames). Fewer than two points (or null) empty the outline and
    // give false.
    [[nodiscard]] bool SetUp(const GVec3<float>* points, unsigned count, float height);

    // Finds the outline's left and right tangent points seen from eye and
    // builds the five planes; clears the merged flag. False, planes left as
    // they were, for an empty outline and for an eye strictly inside the
    // outline's convex hull (the tangent indices then become -1).
    bool UpdateObserver(const GVec3<float>& eye);

    // True when the shape lies entirely inside all five planes (a value of
    // exactly 0 counts as inside). No points and an empty volume hide nothing
    // that could be drawn, so they count as occluded.
    bool IsOccluded(const GVec3<float>& centre, float radius) const;
    bool IsOccludedAABB(const GVec3<float>& centre, const GVec3<float>& halfSize) const;
    bool IsOccluded(const GVec3<float>& min, const GVec3<float>& max) const;
    bool IsOccluded(const GVec3<float>* points, unsigned count) const;
    // Uses the volume's axis-aligned box only (its first three slabs).
    bool IsOccluded(const phy::col::FixedVol<float>& vol) const;

    // Widens other (a farther occluder seen from eye) by this one's side
    // planes where its shadow reaches further and the two shadows overlap;
    // this one does not change. False when other is null or nearer on a side,
    // the angular spans do not meet, or other's corners leave this one's
    // bottom or top plane. True (merged flag set on other when a plane moved)
    // otherwise, also when no plane changed.
    bool MergeTo(const GVec3<float>& eye, CScnOccluder* other) const;

    // The box of the outline between base height and base height + height on
    // the nine slab directions; the empty volume without outline.
    void UpdateSpatial(bool force) override;

    std::uint32_t GetPointCount() const { return mSilhouette.size(); }
    const GVec2<float>& GetPoint(std::uint32_t i) const { return mSilhouette[i]; }
    float GetBaseHeight() const { return mBaseHeight; }
    float GetHeight() const { return mHeight; }
    float GetLeftDistance() const { return mLeftDist; }
    float GetRightDistance() const { return mRightDist; }
    // The render pipeline's sort key: the smaller squared x-y distance from
    // the observer to a tangent point.
    float GetNearestDistance() const { return mNearestDist; }
    int GetLeftIndex() const { return mLeftIndex; }
    int GetRightIndex() const { return mRightIndex; }
    const TOccluderPlane& GetPlane(EPlane p) const { return mPlanes[p]; }
    // Left-bottom, right-bottom, right-top, left-top of the front rectangle.
    const GVec3<float>& GetCorner(unsigned i) const { return mCorners[i]; }
    const GVec3<float>& GetObserver() const { return mObserver; }
    bool IsMerged() const { return mMerged; }

private:
    // The smallest value of n.p - d over the box (centre, half size).
    static float BoxDistance(const TOccluderPlane& plane, const GVec3<float>& centre, const GVec3<float>& half);

    dtl::svector<GVec2<float>> mSilhouette;
    float mBaseHeight = 0.f;
    float mHeight = 0.f;
    float mLeftDist = 0.f;
    float mRightDist = 0.f;
    float mNearestDist = 0.f;
    int mLeftIndex = -1;
    int mRightIndex = -1;
    TOccluderPlane mPlanes[ePlane_Count];
    GVec3<float> mCorners[4] = {};
    GVec3<float> mObserver{0.f, 0.f, 0.f};
    bool mMerged = false;
};

} // namespace qor::gfx
