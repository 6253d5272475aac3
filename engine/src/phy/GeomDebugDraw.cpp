// Debug drawing of a geom: its shape in the geom colour, and on request its
// frames, recent trail, velocities, predicted path and bounding volume.
#include "phy/CGeom.h"
#include "phy/col/ColVec.h"
#include "vyn/dbg/GuiDebug.h"

namespace qor::phy {

namespace {

// DrawDebug tests these bits one by one, and with eDrawShape set it also hands the whole word to
// the shape, so bits below 0x40 reach the shape though nothing here tests them.
enum EDrawFlags : std::uint32_t {
    eDrawShape = 0x40,
    eDrawFrames = 0x80,
    eDrawTrail = 0x100,
    eDrawPrediction = 0x200,
    eDrawVelocity = 0x400,
    eDrawVolume = 0x800,
};

// Fractions of mMoveTime for the predicted poses: with mMoveTime at 0.02 they fall at 0.005, 0.01,
// 0.015 and 0.02.
constexpr float kSteps[4] = {0.25f, 0.5f, 0.75f, 1.0f};
// Shared by the trail and the prediction and indexed by the same i as the pose, so later steps
// come out more opaque.
constexpr float kAlphas[4] = {0.2f, 0.4f, 0.6f, 0.8f};
const GVec4<float> kNone{0, 0, 0, 0};

} // namespace

GVec4<float> CGeom::GetDebugColour() const
{
    // Tested before eStatic, so a ground mesh stays yellow even when it is static.
    if (mShape->GetType() == IShape::eGroundTriMesh)
        return {1, 1, 0, 1};
    return (mFlags & eStatic) ? GVec4<float>{1, 1, 1, 1} : GVec4<float>{0, 1, 1, 1};
}

void CGeom::DrawDebug(vyn::dbg::IGuiDebugObj* debug)
{
    using namespace col::vec;
    if (!debug)
        return;
    const std::uint32_t flags = mDrawDebugFlags;
    const GVec4<float> colour = GetDebugColour();
    const GMat3x4<float> s2w = GetTransformS2W();
    if (flags & eDrawShape)
        mShape->DrawDebug(debug, s2w, static_cast<int>(flags), colour);
    if (flags & eDrawFrames) {
        const GMat3x4<float> p2w = GetTransformP2W();
        debug->DrawAxis(p2w, 0.5f);
        debug->DrawSphere(mPQ.p, 0.1f, 5, 5, kNone, {1, 0, 0, 1});
        debug->DrawAxis(s2w, 0.5f);
        debug->DrawSphere(GVec3<float>{s2w(0, 3), s2w(1, 3), s2w(2, 3)}, 0.1f, 5, 5, kNone, {0, 1, 0, 1});
    }
    if ((flags & eDrawTrail) && mLastDt > 0.0f) {
        for (int i = 0; i < 4; ++i)
            mShape->DrawDebug(debug, TrailTransformS2W(0.25f * float(i)), 1,
                              {colour.x, colour.y, colour.z, kAlphas[i]});
    }
    if ((flags & eDrawVelocity) && mLastDt > 0.0f) {
        GVec3<float> v, w;
        ComputeVelAndVelRot(v, w);
        debug->DrawLine(mPQ.p, mPQ.p + v, {1, 0, 1, 0.5f});
        debug->DrawLine(mPQ.p, mPQ.p + w, {0, 1, 1, 0.5f});
    }
    const bool moving = mMoveTime > 0.0f;
    if ((flags & eDrawPrediction) && moving) {
        for (int i = 0; i < 4; ++i)
            mShape->DrawDebug(debug, PredictTransformS2W(kSteps[i] * mMoveTime), 1,
                              {0.5f * colour.x, 0.5f * colour.y, 0.5f * colour.z, kAlphas[i]});
    }
    // Depends on the geom's own eContinuous flag and on no draw bit, so it shows even with flags
    // at 0.
    if ((mFlags & eContinuous) && moving)
        debug->DrawLine(PredictPos(0.0f), PredictPos(1.0f), {1, 0, 0, 0.5f});
    if (flags & eDrawVolume)
        col::DrawSimpleBV(debug, GetBV(), {1, 0, 1, 0.5f}, 0.5f);
}

} // namespace qor::phy

namespace qor {

void phyGeom::SetDrawDebugFlags(std::uint32_t flags) const
{
    if (IsOk())
        Get()->mDrawDebugFlags = flags;
}

void phyGeom::DrawDebug() const
{
    if (IsOk())
        Get()->DrawDebug(vyn::dbg::GetFirstGuiDebugObj());
}

void phyGeom::DrawDebug(std::uint32_t flags) const
{
    // The flags stay stored, so later calls without an argument draw the same set.
    SetDrawDebugFlags(flags);
    DrawDebug();
}

} // namespace qor
