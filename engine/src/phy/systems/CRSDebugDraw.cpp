// Debug drawing of a rigid system and of its bodies, by the bits of their
// draw flags: bodies coloured by state and layer, velocities, continuous
// collision times, contact points with their position corrections, joints,
// the system's bounding volume and its broad phase.
#include <algorithm>
#include <cmath>

#include "phy/BP/BroadPhase.h"
#include "phy/base/DebugDrawStyle.h"
#include "phy/col/ColVec.h"
#include "phy/constraints/Joint.h"
#include "phy/systems/CRS.h"
#include "vyn/GuiDebug.h"

namespace qor::phy {

namespace {

using V3 = GVec3<float>;
using V4 = GVec4<float>;

// Bits that CRigid::DrawDebug tests in the flag word the system hands down unchanged, so they
// share one numbering with ESystemDrawFlags. A new bit in either enum must be checked against the
// other.
enum ERigidDrawFlags : std::uint32_t {
    eDrawFrames = 0x1,
    eDrawShape = 0x2,
    eDrawTrail = 0x4,
    eDrawPrediction = 0x8,
    eDrawInertia = 0x40,
    eDrawVolume = 0x800,
};

// eDrawBodies is a mask of the four low body bits, and bodies are visited when at least one of
// them is set. Inertia and body volumes therefore need a low bit beside their own: 0x840 draws
// just the system volume, while 0x841 adds each body's frames, inertia box and volume. Bit 0x800
// serves both the bodies and the system.
enum ESystemDrawFlags : std::uint32_t {
    eDrawBodies = 0xF,
    eDrawVelocities = 0x10,
    eDrawContinuous = 0x20,
    eDrawContacts = 0x100,
    eDrawJoints = 0x200,
    eDrawSystemVolume = 0x800,
    eDrawBroadPhase = 0x1000,
};

} // namespace

// Draws one body in the colour its system chose for it. Nothing appears for a body without a geom,
// not even its frames, because the shape transform read first comes from the geom.
void CRigid::DrawDebug(vyn::dbg::IGuiDebugObj* debug, std::uint32_t flags, const GVec4<float>& colour) const
{
    using namespace col::vec;
    if (!debug || !mGeom) return;
    const GMat3x4<float> s2w = mGeom->GetTransformS2W();
    // Three frames that may lie apart: the body's own pose with a blue sphere, the pivot pose with
    // a red one and the geom's shape-to-world transform with a green one.
    if (flags & eDrawFrames) {
        debug->DrawAxis(mPos, mQuat, 0.5f);
        debug->DrawSphere(mPos, 0.1f, 5, 5, dbgdraw::kNoColour, {0, 0, 1, 1});
        const TPosQuatPhy pivot = GetPivotPose();
        debug->DrawAxis(pivot.p, pivot.q, 0.5f);
        debug->DrawSphere(pivot.p, 0.1f, 5, 5, dbgdraw::kNoColour, {1, 0, 0, 1});
        debug->DrawAxis(s2w, 0.5f);
        debug->DrawSphere(V3{s2w(0, 3), s2w(1, 3), s2w(2, 3)}, 0.1f, 5, 5, dbgdraw::kNoColour, {0, 1, 0, 1});
    }
    // The box shows how the inertia is shared among the axes, not the body's size: each half
    // extent is the square root of a diagonal entry over the trace. A diagonal of 1, 1, 2 has
    // trace 4 and gives 0.5, 0.5 and about 0.71. The trace test keeps a zero inertia from dividing
    // by zero, and fmax keeps a negative entry out of the square root.
    if (flags & eDrawInertia) {
        const float tr = mLocalInertia.m[0][0] + mLocalInertia.m[1][1] + mLocalInertia.m[2][2];
        if (tr > 0.0f) {
            const V3 half{std::sqrt(std::fmax(0.0f, mLocalInertia.m[0][0] / tr)),
                          std::sqrt(std::fmax(0.0f, mLocalInertia.m[1][1] / tr)),
                          std::sqrt(std::fmax(0.0f, mLocalInertia.m[2][2] / tr))};
            debug->DrawBox(ToMatrix(TPosQuatPhy{mPos, mQuat}), half, {1, 0, 1, 1}, {0.5f, 0, 0.5f, 1});
        }
    }
    if (flags & eDrawShape) mGeom->mShape->DrawDebug(debug, s2w, 1, colour);
    // Four ghosts at fractions 0, 0.25, 0.5 and 0.75 of the trail. EndStep sets mLastDt to the
    // fixed step, so a body shows a trail once its system has stepped.
    if ((flags & eDrawTrail) && mGeom->mLastDt > 0.0f)
        for (int i = 0; i < 4; ++i)
            mGeom->mShape->DrawDebug(debug, mGeom->TrailTransformS2W(0.25f * static_cast<float>(i)), 1,
                                     {colour.x, colour.y, colour.z, dbgdraw::kStepAlphas[i]});
    // The fractions here run from 0.25 to 1, so the last ghost stands at the end of the predicted
    // motion, and half brightness tells these from the trail. PredictGeom zeroes mMoveTime for a
    // frozen body, which then draws none.
    if ((flags & eDrawPrediction) && mGeom->mMoveTime > 0.0f)
        for (int i = 0; i < 4; ++i)
            mGeom->mShape->DrawDebug(debug,
                                     mGeom->PredictTransformS2W(0.25f * static_cast<float>(i + 1) * mGeom->mMoveTime),
                                     1, {0.5f * colour.x, 0.5f * colour.y, 0.5f * colour.z, dbgdraw::kStepAlphas[i]});
    if (flags & eDrawVolume) col::DrawSimpleBV(debug, mGeom->GetBV(), {1, 0, 1, 0.5f}, 0.5f);
}

void CConstrainedRigidSystem::DrawDebug(vyn::dbg::IGuiDebugObj* debug)
{
    using namespace col::vec;
    if (!debug) return;
    const std::uint32_t flags = mDrawDebugFlags;
    if (flags & eDrawBodies)
        for (const CRigid* r : mRigids) {
            // Frozen is tested before kinematic, so a frozen kinematic body is white. Otherwise
            // the red grows with the layer: layer 0 is black, layer 3 has red 0.6 and layer 5
            // reaches full red.
            const V4 colour = r->mFrozen         ? V4{1, 1, 1, 1}
                              : r->IsKinematic() ? V4{0, 1, 0, 1}
                                                 : V4{static_cast<float>(r->mLayer) / 5.0f, 0, 0, 1};
            r->DrawDebug(debug, flags, colour);
        }
    if (flags & eDrawVelocities)
        for (const CRigid* r : mRigids) {
            // Each line is as long as the velocity vector itself, so the magenta one ends where
            // the body would be after one unit of time at constant speed.
            debug->DrawLine(r->mPos, r->mPos + r->mVel, {1, 0, 1, 0.5f});
            debug->DrawLine(r->mPos, r->mPos + r->mVelRot, {0, 1, 1, 0.5f});
        }
    if (flags & eDrawContinuous)
        for (const CRigid* r : mRigids) {
            const float radius = r->mGeom ? r->mGeom->mShape->mOuterRadius : 0.0f;
            // PreventTunneling first resets both times to the full fixed step and then lets
            // impacts shorten them, so a time below the threshold marks a body that was held back.
            // Red for the fallback time wins over blue for the step time.
            if (r->mFallbackTime < mSettings.mTunnelTimeThreshold)
                debug->DrawSphere(r->mPos, radius, 4, 4, {1, 0, 0, 1}, dbgdraw::kNoColour);
            else if (r->mStepTime < mSettings.mTunnelTimeThreshold)
                debug->DrawSphere(r->mPos, radius, 4, 4, {0, 0, 1, 1}, dbgdraw::kNoColour);
        }
    if (flags & eDrawContacts)
        for (const CContact* c : mContacts) c->DrawDebug(debug);
    if (flags & eDrawJoints)
        for (const CJoint* j : mJoints) j->DrawDebug(debug);
    if (flags & eDrawSystemVolume) {
        // The volume is computed afresh into a local, so drawing does not touch the system's dirty
        // flag or stored bounds here.
        col::TSimpleBV3 bv;
        ComputeBV(bv);
        col::DrawSimpleBV(debug, bv, {1, 0, 1, 0.5f}, 0.5f);
    }
    if ((flags & eDrawBroadPhase) && mBP) mBP->DrawDebug(debug, {0, 0, 1, 0.5f});
}

void CContact::DrawDebug(vyn::dbg::IGuiDebugObj* debug) const
{
    using namespace col::vec;
    const V4 line{0, 0, 1, 0.5f};
    for (unsigned i = 0; i < mNumPoints; ++i) {
        const TContactPointState& p = mPoints[i];
        // A new point is a small red sphere; an older one is green and grows with its age up to a
        // cap: age 1 gives radius 0.015, age 6 gives 0.09, and from age 7 on it stays at 0.1.
        if (p.mAge == 0)
            debug->DrawSphere(p.mMid, 0.015f, 4, 4, {1, 0, 0, 0.5f}, dbgdraw::kNoColour);
        else
            debug->DrawSphere(p.mMid, std::fmin(static_cast<float>(p.mAge) * 0.015f, 0.1f), 4, 4, {0, 1, 0, 0.5f},
                              dbgdraw::kNoColour);
    }
    // With more than two points the triangle joins the first three; a fourth shows as a sphere
    // alone.
    if (mNumPoints == 2)
        debug->DrawLine(mPoints[0].mMid, mPoints[1].mMid, line);
    else if (mNumPoints > 2)
        debug->DrawTriangle(mPoints[0].mMid, mPoints[1].mMid, mPoints[2].mMid, line, dbgdraw::kNoColour);
    // The code below reads mPoints[0], so an empty contact must leave here.
    if (mNumPoints == 0) return;
    const V4 push{0, 1, 0, 0.5f};
    const int method = mSettings->mPenetrationMethod;
    // Methods 4 and 5 draw one push for the whole contact, from body A's centroid along its normal
    // and scaled by the first point's impulse. Methods 6 and 7 draw one push per point. Local
    // values are turned by body A's current pose, and lengths are multiplied by ten to make small
    // corrections visible.
    if (method == 4 || method == 5) {
        const V3 centre = Rotate(mBodyA->mQuat, mCentroidA) + mBodyA->mPos;
        debug->DrawSphere(centre, 0.05f, 4, 4, {0, 1, 1, 0.5f}, dbgdraw::kNoColour);
        debug->DrawLine(centre, centre + Rotate(mBodyA->mQuat, mLocalNormalA) * (10.0f * mPoints[0].mPosImpulse), push);
    } else if (method == 6 || method == 7) {
        for (unsigned i = 0; i < mNumPoints; ++i) {
            const TContactPointState& p = mPoints[i];
            const V3 at = Rotate(mBodyA->mQuat, p.mLocalA) + mBodyA->mPos;
            debug->DrawLine(at, at + p.mNormal * (10.0f * p.mPosImpulse), push);
        }
    }
}

} // namespace qor::phy

namespace qor {

void phyCRS::DrawDebug() const
{
    // The debug object may be null; the system's own DrawDebug checks for that.
    if (IsOk()) Get()->DrawDebug(vyn::dbg::GetFirstGuiDebugObj());
}

// The flags are stored in the system, not just used for this call, so later calls without an
// argument draw with them too.
void phyCRS::DrawDebug(std::uint32_t flags) const
{
    SetDrawDebugFlags(flags);
    DrawDebug();
}

} // namespace qor
