// Debug drawing of a particle system, by the bits of its draw flags: the
// constraints of each set, the particles, the root's moves, the rest frames,
// the bones and the bounding volume.
#include <algorithm>
#include <vector>

#include "phy/systems/CConstrainedParticleSystem.h"
#include "vyn/GuiDebug.h"

namespace qor::phy {

namespace {
using V3 = GVec3<float>;
using V4 = GVec4<float>;
V3 Pos(const TParticleData& r) { return {r.mPos[0], r.mPos[1], r.mPos[2]}; }
numeric::TQuaternion<float> Quat(const TParticleData& r) { return {r.mQuat[0], r.mQuat[1], r.mQuat[2], r.mQuat[3]}; }
} // namespace

// Draws from the live arrays, so the picture shows the state after the last step or root move. An
// invalid system is skipped because its constructor stopped before building them.
void CConstrainedParticleSystem::DrawDebug(vyn::dbg::IGuiDebugObj* debug)
{
    if (!debug || !IsValid()) return;
    const std::uint32_t flags = mDrawDebugFlags;
    for (int s = 0; s < mNumSets; ++s) {
        // Set s is drawn by bit s. Sets from 31 on share the top bit, since shifting a 32-bit
        // value further is undefined.
        if (!(flags & (1u << std::min(s, 31)))) continue;
        const TDistanceConstraintSet& set = mDesc.mDCS[static_cast<std::size_t>(s)];
        const V4 colour = s == 0 ? V4{0, 1, 0, 1} : V4{0, 0, 1, 0.25f};
        for (int k = 0; k < set.mCount; ++k) {
            const TDistanceConstraint& c = set.mConstraints[k];
            const V3& a = mPosCur[c.mA];
            const V3& b = mPosCur[c.mB];
            const V3 d{b.x - a.x, b.y - a.y, b.z - a.z};
            const float limit = 1.1f * c.mRestLength;
            // Compares squares to avoid a root: a rest length of 0.5 turns red beyond 0.55, that
            // is above 0.3025 squared.
            const bool stretched = (flags & 0x10u) && d.x * d.x + d.y * d.y + d.z * d.z > limit * limit;
            debug->DrawLine(a, b, stretched ? V4{1, 0, 0, 0.5f} : colour);
        }
    }
    // The floor keeps very small particles visible; it affects the drawing only.
    const float radius = std::max(mParticleRadius, 0.025f);
    if (flags & 0x20u)
        for (int i = 0; i < mNumKP; ++i) debug->DrawSphere(mPosCur[i], radius, 3, 4, {1, 1, 1, 0.5f}, {0, 0, 0, 0});
    if (flags & 0x40u)
        for (int i = mNumKP; i < mNumParticles; ++i)
            debug->DrawSphere(mPosCur[i], radius, 3, 4, {0, 1, 0, 0.5f}, {0, 0, 0, 0});
    if (flags & 0x100u) {
        for (int i = 0; i < mNumKP; ++i)
            debug->DrawLine(mPosPrev[i], mPosCur[i], mJumpDetected ? V4{1, 0, 0, 0.5f} : V4{0, 1, 0, 0.5f});
        // A jump sets previous and current positions equal before relaxing, so its lines have
        // almost no length and the sphere marks the place instead.
        if (mJumpDetected) debug->DrawSphere(mPosCur[0], 0.25f, 5, 5, {1, 0, 0, 0.5f}, {0, 0, 0, 0});
    }
    // These are the descriptor's rest poses, placed by particle 0's rest frame and not by the
    // current root.
    if (flags & 0x800u) {
        const TParticleData& r0 = mDesc.mParticleData[0];
        const V3 p0 = Pos(r0);
        const numeric::TQuaternion<float> q0 = Quat(r0);
        debug->DrawAxis(p0, q0, 0.075f);
        for (int i = 1; i < mNumParticles; ++i) {
            const TParticleData& r = mDesc.mParticleData[i];
            const V3 off = Rotate(q0, Pos(r));
            debug->DrawAxis(V3{p0.x + off.x, p0.y + off.y, p0.z + off.z}, gd::Mul(q0, Quat(r)), 0.05f);
        }
    }
    if (flags & 0x80u) {
        // Sized from the system, so every bone the deformer writes fits.
        std::vector<TPosQuatPhy> poses(static_cast<std::size_t>(GetNumPoses()), mRootPose);
        // Without a deformer this still succeeds and leaves the poses as filled, so the axes
        // appear at the root.
        if (UpdateGD(poses.data(), GetNumPoses()))
            for (const TPosQuatPhy& p : poses) debug->DrawAxis(p.p, p.q, 0.05f);
    }
    if (flags & 0x200u) {
        // Notify only marks the box stale, so it is brought up to date before being drawn.
        if (mBVDirty) RecomputeBV();
        col::DrawSimpleBV(debug, col::TSimpleBV3(mBox), {1, 0, 1, 0.5f}, 0.5f);
    }
}

} // namespace qor::phy
