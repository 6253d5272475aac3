/*
 * Turns simulated particle positions into bone poses by walking along chains of links. A walk
 * carries the current point, orientation and X direction, and Link turns it by the smallest
 * rotation that points X along the next link, so twist is carried down the chain rather than
 * recomputed. The curve deformer walks one chain, and the surface deformer walks one per branch,
 * starting from the root pose. Both read poses[0] as input before they write to the array, so the
 * caller must fill it first.
 */
#include "phy/deformers/GeometryDeformers.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "phy/res/CPSDescriptor.h"

namespace qor::phy {

namespace gd {

namespace {

using TQuat = numeric::TQuaternion<float>;

// Two Newton steps from the bit-trick estimate: close enough for a
// direction, and the same on every machine.
float FastInvSqrt(float d)
{
    // Copying the bytes with memcpy reads the float's bits without breaking the aliasing rules.
    // The input must be positive, which Link checks.
    std::uint32_t bits;
    std::memcpy(&bits, &d, 4);
    bits = 0x5F3759DFu - (bits >> 1);
    float y;
    std::memcpy(&y, &bits, 4);
    const float h = 0.5f * d;
    y = y * (1.5f - (h * y) * y);
    y = y * (1.5f - (h * y) * y);
    return y;
}

} // namespace

// This is the first column of the rotation matrix of q, which must be of unit length.
GVec3<float> XAxis(const TQuat& q)
{
    return {1.0f - 2.0f * (q.y * q.y + q.z * q.z), 2.0f * (q.x * q.y + q.z * q.w), 2.0f * (q.x * q.z - q.y * q.w)};
}

// Quaternion product in which b is applied first and a second.
TQuat Mul(const TQuat& a, const TQuat& b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

void Link(TLinkWalk& walk, const GVec3<float>& next, TPosQuatPhy& pose)
{
    const GVec3<float> d{next.x - walk.mPoint.x, next.y - walk.mPoint.y, next.z - walk.mPoint.z};
    // Float addition depends on order, so regrouping these terms can change the last bits of the
    // result.
    const float len2 = ((0.0f + d.z * d.z) + d.y * d.y) + d.x * d.x;
    if (len2 > 0.0f) {
        const float inv = FastInvSqrt(len2);
        const GVec3<float> e{d.x * inv, d.y * inv, d.z * inv};
        const GVec3<float>& a = walk.mAxis;
        float b = a.x * e.x + a.y * e.y + a.z * e.z;
        // The direction comes from an approximate inverse root, so its length may slightly exceed
        // 1; without the clamp, the square roots below could get a negative argument.
        b = b < -1.0f ? -1.0f : (b > 1.0f ? 1.0f : b);
        const GVec3<float> v{a.y * e.z - a.z * e.y, a.z * e.x - a.x * e.z, a.x * e.y - a.y * e.x};
        const float j = v.x * v.x + v.y * v.y + v.z * v.z;
        TQuat r{0, 0, 0, 1};
        if (j < 0.0002f) {
            if (!(b > 0.0f)) r = TQuat{0, 1, 0, 0}; // turned back: half a turn about world y
        } else {
            const float s = std::sqrt((1.0f - b) * 0.5f) / std::sqrt(j);
            r = TQuat{v.x * s, v.y * s, v.z * s, std::sqrt((1.0f + b) * 0.5f)};
        }
        // The turn was measured in world space, so it multiplies from the left, on top of the
        // orientation so far.
        walk.mQuat = Mul(r, walk.mQuat);
        walk.mAxis = e;
    }
    // A link of no length has no direction: the bone keeps the orientation
    // it had, instead of flipping by half a turn.
    pose = TPosQuatPhy{walk.mPoint, walk.mQuat};
    // Advanced only after the pose is stored, since a bone sits at the start of its link.
    walk.mPoint = next;
}

} // namespace gd

void CCurveGD::ComputeGD(TPosQuatPhy* poses, const GVec3<float>* positions) const
{
    const int n = mDesc->mNumBones;
    if (n <= 0) return;
    gd::TLinkWalk walk{positions[0], poses[0].q, gd::XAxis(poses[0].q)};
    for (int i = 0; i + 1 < n; ++i) gd::Link(walk, positions[i + 1], poses[i]);
    // The last bone has no link after it and takes the orientation of the one before. With a
    // single bone the loop does not run, and the bone keeps its incoming orientation.
    poses[n - 1] = TPosQuatPhy{positions[n - 1], walk.mQuat};
}

// Reports at least one pose even when there are no bones.
int CCurveGD::GetNumPoses() const { return mDesc->mNumBones > 0 ? mDesc->mNumBones : 1; }

void CRectangularSurfaceGD::ComputeGD(TPosQuatPhy* poses, const GVec3<float>* positions) const
{
    const int m = mDesc->mNumBonesPerBranch;
    const std::int16_t* e = mDesc->mParticleIdxE2I;
    // Taken as a copy because a branch may write to poses[0] while later branches still need the
    // root.
    const TPosQuatPhy root = poses[0];
    for (int i = 0; i < mDesc->mNumBranches; ++i) {
        // Entry 0 of the table is skipped, then the branches follow in blocks of m. With m = 3,
        // branch 1 uses entries 4, 5 and 6.
        const std::int16_t* branch = e + 1 + i * m;
        const TParticleData& rec = mDesc->mParticleData[branch[0]];
        const numeric::TQuaternion<float> restQ{rec.mQuat[0], rec.mQuat[1], rec.mQuat[2], rec.mQuat[3]};
        const GVec3<float> off = Rotate(root.q, GVec3<float>{rec.mPos[0], rec.mPos[1], rec.mPos[2]});
        const numeric::TQuaternion<float> q = gd::Mul(root.q, restQ);
        // A branch starts from its first particle's rest pose carried by the root, so the
        // simulated position of that particle is not read.
        gd::TLinkWalk walk{{root.p.x + off.x, root.p.y + off.y, root.p.z + off.z}, q, gd::XAxis(q)};
        for (int j = 0; j + 1 < m; ++j) gd::Link(walk, positions[branch[1 + j]], poses[branch[j]]);
        poses[branch[m - 1]] = TPosQuatPhy{walk.mPoint, walk.mQuat};
    }
}

// Poses are stored by particle index, so the array must reach the highest index used, not just the
// number of bones.
int CRectangularSurfaceGD::GetNumPoses() const
{
    int top = 0;
    const int m = mDesc->mNumBonesPerBranch;
    for (int k = 0; k < mDesc->mNumBranches * m; ++k)
        top = mDesc->mParticleIdxE2I[1 + k] > top ? mDesc->mParticleIdxE2I[1 + k] : top;
    return top + 1;
}

} // namespace qor::phy
