/*
 * Turns a flat outline, raised from a base height by a given height, into the region of space it
 * hides from an observer. Init reads the outline and height from a scene document and hands them
 * to SetUp. UpdateObserver must then succeed for the current eye: it picks the two outline points
 * that bound the view and builds planes whose normals point into the hidden region. The IsOccluded
 * tests accept a shape only when all of it lies inside those planes. MergeTo lends side planes to
 * another occluder updated for the same eye.
 */
#include "gfx/api/CScnOccluder.h"

#include <cmath>
#include <cstring>

#include "gfx/api/CHierarchyRoot.h"
#include "gfx/api/DocReading.h"
#include "gfx/gfxGID/gfxGID.h"
#include "gfx/spatial/CSpatialNode.h"
#include "numeric/vecmath.h"
#include "phy/col/FixedDir.h"
#include "res/CRes.h"
#include "vyn/Notify.h"
#include "vyn/mem/memory.h"

namespace qor::gfx {

using numeric::Cross;
using numeric::Normalize;
using numeric::Sub;

namespace {

// The outline's points: a plain array of three-number elements or a binary
// array of 12-byte elements (three floats each). False for anything else;
// points is then left partly filled and must not be used.
bool ReadSilhouette(const res::CResLock& node, dtl::svector<GVec3<float>>& points)
{
    if (node.GetType() != res::eArray) return false;
    // A non-zero size marks the binary form; a plain array falls through to the element-by-element
    // path below.
    if (node.GetSize() > 0) {
        const res::BinArray bin = node.AsBinArray(res::BinArray());
        if (bin.mElemSize != sizeof(float) * 3 || (bin.mCount > 0 && !bin.mData)) return false;
        if (!points.reserve(bin.mCount)) return false;
        const auto* bytes = static_cast<const unsigned char*>(bin.mData);
        for (std::uint32_t i = 0; i < bin.mCount; ++i) {
            float v[3];
            // Copied bytewise because the document's data need not be aligned for float.
            std::memcpy(v, bytes + std::size_t(i) * bin.mElemSize, sizeof v);
            if (!points.push_back(GVec3<float>{v[0], v[1], v[2]})) return false;
        }
        return true;
    }
    const std::uint32_t count = node.GetCount();
    if (!points.reserve(count)) return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        GVec3<float> p{0.f, 0.f, 0.f};
        if (!docread::ReadVec3(node.ArrayVal(i), p) || !points.push_back(p)) return false;
    }
    return true;
}

// Seen from above, positive when b lies counter-clockwise of a and negative when clockwise: a =
// (1, 0), b = (0, 1) gives 1.
float Cross2(float ax, float ay, float bx, float by) { return ax * by - ay * bx; }

GVec3<float> Normal2(float x, float y) { return Normalize(GVec3<float>{x, y, 0.f}); }

float Dot(const GVec3<float>& a, const GVec3<float>& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Inside a plane: not negative. A non-finite value (from a degenerate
// outline) is never inside, so such an occluder hides nothing.
bool Inside(float v) { return v >= 0.f; }

} // namespace

CScnOccluder::~CScnOccluder() = default;

// The hierarchy root is made and linked before the frame's own Init, which needs it as its node.
// Once the root is linked, a false return leaves it in place, and the caller has to take the frame
// back. A document without a height or an outline, or with an empty outline, still succeeds;
// UpdateObserver then returns false for the occluder.
bool CScnOccluder::Init(const THStr& name, const res::CResLock& doc, CHierarchyNode* parent, CWorld* world,
                        bool skipVisuals)
{
    CHierarchyRoot* root = CHierarchyRoot::Make(this, name);
    if (!root) return false;
    if (parent && !parent->Link(root)) {
        CHierarchyNode::Destroy(root);
        return false;
    }
    if (!CScnFrame::Init(name, doc, root, world, skipVisuals)) return false;
    const res::CResLock heightNode = doc(gid_height);
    const res::CResLock outline = doc(gid_silhouette);
    if (heightNode.IsEmpty() || outline.IsEmpty()) return true;
    float height = 0.f;
    if (!docread::ReadNumber(heightNode, height)) {
        QOR_CHECK(false, "scene document %s: occluder '%s' height must be a number", docread::SourceOf(doc),
                  name.c_str());
        return false;
    }
    dtl::svector<GVec3<float>> points;
    if (!ReadSilhouette(outline, points)) {
        QOR_CHECK(false, "scene document %s: occluder '%s' silhouette must be an array of three-float points",
                  docread::SourceOf(doc), name.c_str());
        return false;
    }
    if (points.size() == 0) return true;
    if (!SetUp(points.data(), points.size(), height)) {
        QOR_CHECK(false, "scene document %s: occluder '%s' needs at least two silhouette points",
                  docread::SourceOf(doc), name.c_str());
        return false;
    }
    return true;
}

bool CScnOccluder::SetUp(const GVec3<float>* points, unsigned count, float height)
{
    // Cleared before the arguments are checked, so a refused SetUp leaves no outline behind rather
    // than the previous one.
    mSilhouette.clear();
    if (!points || count < 2) return false;
    if (!mSilhouette.reserve(count)) return false;
    // Visible and enabled: the spatial index finds only enabled frames, so an
    // occluder left visible alone would never be gathered.
    mFlags = kFrameVisible | kFrameEnabled;
    mHeight = height;
    mBaseHeight = points[0].z;
    for (unsigned i = 0; i < count; ++i) {
        // Only the lowest z survives from the points: z values 2, 0.5 and 1 with a height of 3
        // give walls from 0.5 to 3.5.
        if (points[i].z < mBaseHeight) mBaseHeight = points[i].z;
        (void)mSilhouette.push_back(GVec2<float>{points[i].x, points[i].y}); // reserved above
    }
    return true;
}

// Compares each outline point with all the others as seen from the eye, stopping once both
// extremes are found. The eye must be in the same space as the outline points. On false the
// corners and planes are not rebuilt, so the IsOccluded tests have a meaning for this eye only
// after true.
bool CScnOccluder::UpdateObserver(const GVec3<float>& eye)
{
    const std::uint32_t n = mSilhouette.size();
    if (n == 0) return false;
    mMerged = false;
    int left = -1;
    int right = -1;
    for (std::uint32_t i = 0; i < n && (left < 0 || right < 0); ++i) {
        const float ax = mSilhouette[i].x - eye.x;
        const float ay = mSilhouette[i].y - eye.y;
        bool anyCcw = false;
        bool anyCw = false;
        for (std::uint32_t j = 0; j < n; ++j) {
            if (j == i) continue;
            const float c = Cross2(ax, ay, mSilhouette[j].x - eye.x, mSilhouette[j].y - eye.y);
            anyCcw = anyCcw || c > 0.f;
            anyCw = anyCw || c < 0.f;
        }
        // The left extreme has no other point counter-clockwise of it, the right extreme none
        // clockwise. Points in line with the eye count as neither, so the lowest index wins a tie.
        if (left < 0 && !anyCcw) left = static_cast<int>(i);
        if (right < 0 && !anyCw) right = static_cast<int>(i);
    }
    // An eye inside the outline ends here: from the centre of a square, each corner has a
    // neighbour on either side.
    if (left < 0 || right < 0) {
        mLeftIndex = mRightIndex = -1;
        return false;
    }
    mLeftIndex = left;
    mRightIndex = right;
    const GVec2<float> L = mSilhouette[static_cast<std::uint32_t>(left)];
    const GVec2<float> R = mSilhouette[static_cast<std::uint32_t>(right)];
    const float z0 = mBaseHeight;
    const float z1 = mBaseHeight + mHeight;
    mObserver = eye;
    // Order matters to the planes below and to MergeTo: left bottom, right bottom, right top, left
    // top.
    mCorners[0] = {L.x, L.y, z0};
    mCorners[1] = {R.x, R.y, z0};
    mCorners[2] = {R.x, R.y, z1};
    mCorners[3] = {L.x, L.y, z1};
    const float dLx = L.x - eye.x, dLy = L.y - eye.y;
    const float dRx = R.x - eye.x, dRy = R.y - eye.y;
    // Squared distances in the ground plane; they are only compared with each other, so no root is
    // needed.
    mLeftDist = dLx * dLx + dLy * dLy;
    mRightDist = dRx * dRx + dRy * dRy;
    mNearestDist = mLeftDist < mRightDist ? mLeftDist : mRightDist;

    auto throughEye = [&](const GVec3<float>& n) { return TOccluderPlane{n, Dot(n, eye)}; };
    // The side normals are the sight lines turned a quarter towards each other. With the eye at
    // (0, 0), L = (-1, 2) and R = (1, 2), the left normal runs along (2, 1) and the right one
    // along (-2, 1); each gives a positive product with the opposite point.
    mPlanes[ePlane_Left] = throughEye(Normal2(dLy, -dLx));
    mPlanes[ePlane_Bottom] = throughEye(Normalize(Cross(Sub(mCorners[1], eye), Sub(mCorners[0], eye))));
    mPlanes[ePlane_Right] = throughEye(Normal2(-dRy, dRx));
    mPlanes[ePlane_Top] = throughEye(Normalize(Cross(Sub(mCorners[3], eye), Sub(mCorners[2], eye))));
    // Faces away from the eye, so that only what is behind the line from L to R counts as hidden.
    // For the same L and R it is (0, 1), and the plane lies at y = 2.
    const GVec3<float> front = Normal2(-(R.y - L.y), R.x - L.x);
    mPlanes[ePlane_Front] = TOccluderPlane{front, Dot(front, mCorners[0])};
    return true;
}

// Distance of the box corner that is deepest outside. With normal (0, 1, 0), a centre 3 inside and
// half sizes (1, 2, 1), the result is 3 - 2 = 1, so the whole box is inside.
float CScnOccluder::BoxDistance(const TOccluderPlane& plane, const GVec3<float>& centre, const GVec3<float>& half)
{
    const GVec3<float>& n = plane.mNormal;
    return plane.Distance(centre) - (std::fabs(n.x) * half.x + std::fabs(n.y) * half.y + std::fabs(n.z) * half.z);
}

bool CScnOccluder::IsOccluded(const GVec3<float>& centre, float radius) const
{
    for (const TOccluderPlane& plane : mPlanes)
        if (!Inside(plane.Distance(centre) - radius)) return false;
    return true;
}

bool CScnOccluder::IsOccludedAABB(const GVec3<float>& centre, const GVec3<float>& halfSize) const
{
    for (const TOccluderPlane& plane : mPlanes)
        if (!Inside(BoxDistance(plane, centre, halfSize))) return false;
    return true;
}

bool CScnOccluder::IsOccluded(const GVec3<float>& min, const GVec3<float>& max) const
{
    const GVec3<float> centre{(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f, (min.z + max.z) * 0.5f};
    return IsOccludedAABB(centre, Sub(max, centre));
}

bool CScnOccluder::IsOccluded(const GVec3<float>* points, unsigned count) const
{
    // Null points count as hidden only when the count is zero, which agrees with the loops below:
    // no points, nothing that can fail.
    if (!points) return count == 0;
    for (const TOccluderPlane& plane : mPlanes)
        for (unsigned i = 0; i < count; ++i)
            if (!Inside(plane.Distance(points[i]))) return false;
    return true;
}

bool CScnOccluder::IsOccluded(const phy::col::FixedVol<float>& vol) const
{
    // An empty volume holds nothing to draw; its (1, 0) slabs are no box.
    if (vol[0].IsEmpty() || vol[1].IsEmpty() || vol[2].IsEmpty()) return true;
    for (const TOccluderPlane& plane : mPlanes) {
        // The box corner deepest outside the plane: per axis, max where the
        // normal points down that axis, else min.
        const GVec3<float>& n = plane.mNormal;
        const GVec3<float> p{n.x < 0.f ? vol[0].mMax : vol[0].mMin, n.y < 0.f ? vol[1].mMax : vol[1].mMin,
                             n.z < 0.f ? vol[2].mMax : vol[2].mMin};
        if (!Inside(plane.Distance(p))) return false;
    }
    return true;
}

// Changes only the side planes and merged mark of other, whose corners and distances stay its own.
// This occluder must be at least as near at both ends.
bool CScnOccluder::MergeTo(const GVec3<float>& eye, CScnOccluder* other) const
{
    if (!other || other == this) return false;
    if (mLeftDist > other->mLeftDist || mRightDist > other->mRightDist) return false;
    const GVec3<float>& L1 = mCorners[0];
    const GVec3<float>& R1 = mCorners[1];
    const GVec3<float>& L2 = other->mCorners[0];
    const GVec3<float>& R2 = other->mCorners[1];
    const float dx = (L1.x + R1.x) * 0.5f - eye.x;
    const float dy = (L1.y + R1.y) * 0.5f - eye.y;
    // Signed offset from the line of sight through the middle of this occluder, positive to the
    // right. With the eye at (0, 0), this one from (-1, 2) to (1, 2) gives -2 and 2; another from
    // (0, 4) to (3, 4) gives 0 and 6. The ranges overlap, and only the left plane is handed over.
    auto side = [&](const GVec3<float>& p) { return (p.x - eye.x) * dy - (p.y - eye.y) * dx; };
    const float sL1 = side(L1), sR1 = side(R1), sL2 = side(L2), sR2 = side(R2);
    if (sL1 > sR2 || sL2 > sR1) return false;
    for (const GVec3<float>& c : other->mCorners)
        if (!Inside(mPlanes[ePlane_Bottom].Distance(c)) || !Inside(mPlanes[ePlane_Top].Distance(c))) return false;
    if (sL1 < sL2) {
        other->mPlanes[ePlane_Left] = mPlanes[ePlane_Left];
        other->mMerged = true;
    }
    if (sR2 < sR1) {
        other->mPlanes[ePlane_Right] = mPlanes[ePlane_Right];
        other->mMerged = true;
    }
    return true;
}

// Spans the outline at its bottom and top heights. Without an outline the volume stays Empty.
void CScnOccluder::UpdateSpatial(bool force)
{
    (void)force;
    if (!mSpatialNode) return;
    phy::col::FixedVol<float> vol = phy::col::FixedVol<float>::Empty();
    const float z1 = mBaseHeight + mHeight;
    for (std::uint32_t i = 0; i < mSilhouette.size(); ++i) {
        phy::col::FixedDir::AddToRanges(GVec3<float>{mSilhouette[i].x, mSilhouette[i].y, mBaseHeight}, vol.mRanges);
        phy::col::FixedDir::AddToRanges(GVec3<float>{mSilhouette[i].x, mSilhouette[i].y, z1}, vol.mRanges);
    }
    mSpatialNode->mVol = vol;
}

} // namespace qor::gfx
