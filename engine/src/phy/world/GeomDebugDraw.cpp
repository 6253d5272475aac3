// Debug drawing of a geom: its shape in the geom colour, and on request its
// frames, recent trail, velocities, predicted path and bounding volume.
#include "phy/base/DebugDrawStyle.h"
#include "phy/col/ColVec.h"
#include "phy/world/CGeom.h"
#include "vyn/GuiDebug.h"

namespace qor::phy {

namespace {

// Bits to combine: 0x140 draws the shape and its trail. The whole word also goes to the shape's
// own DrawDebug.
enum EGeomDrawFlags : std::uint32_t {
    eGeomDrawShape = 0x40,
    eGeomDrawFrames = 0x80,
    eGeomDrawTrail = 0x100,
    eGeomDrawPrediction = 0x200,
    eGeomDrawVelocity = 0x400,
    eGeomDrawVolume = 0x800,
};

// Fractions of the move time left: with 2 left, the shape is drawn at 0.5, 1, 1.5 and 2.
constexpr float kSteps[4] = {0.25f, 0.5f, 0.75f, 1.0f};

} // namespace

GVec4<float> CGeom::GetDebugColour() const
{
    // Tested first, since ground meshes made by CreateGeomGTM are static as well and would
    // otherwise come out white.
    if (mShape->GetType() == IShape::eGroundTriMesh) return {1, 1, 0, 1};
    return (mFlags & eStatic) ? GVec4<float>{1, 1, 1, 1} : GVec4<float>{0, 1, 1, 1};
}

void CGeom::DrawDebug(vyn::dbg::IGuiDebugObj* debug)
{
    using namespace col::vec;
    if (!debug) return;
    const std::uint32_t flags = mDrawDebugFlags;
    const GVec4<float> colour = GetDebugColour();
    const GMat3x4<float> s2w = GetTransformS2W();
    if (flags & eGeomDrawShape) mShape->DrawDebug(debug, s2w, static_cast<int>(flags), colour);
    if (flags & eGeomDrawFrames) {
        const GMat3x4<float> p2w = GetTransformP2W();
        debug->DrawAxis(p2w, 0.5f);
        debug->DrawSphere(mPQ.p, 0.1f, 5, 5, dbgdraw::kNoColour, {1, 0, 0, 1});
        debug->DrawAxis(s2w, 0.5f);
        debug->DrawSphere(GVec3<float>{s2w(0, 3), s2w(1, 3), s2w(2, 3)}, 0.1f, 5, 5, dbgdraw::kNoColour, {0, 1, 0, 1});
    }
    if ((flags & eGeomDrawTrail) && mLastDt > 0.0f) {
        // Drawn at 0, 0.25, 0.5 and 0.75 of the last step; 1 would be the current pose, which
        // eGeomDrawShape covers.
        for (int i = 0; i < 4; ++i)
            mShape->DrawDebug(debug, TrailTransformS2W(0.25f * float(i)), 1,
                              {colour.x, colour.y, colour.z, dbgdraw::kStepAlphas[i]});
    }
    // Needs a step already taken, so a geom with only a pending move shows no lines yet. The first
    // line ends where the pivot would be after one unit of time at this velocity; the second runs
    // along the spin axis, longer for a faster spin.
    if ((flags & eGeomDrawVelocity) && mLastDt > 0.0f) {
        GVec3<float> v, w;
        ComputeVelAndVelRot(v, w);
        debug->DrawLine(mPQ.p, mPQ.p + v, {1, 0, 1, 0.5f});
        debug->DrawLine(mPQ.p, mPQ.p + w, {0, 1, 1, 0.5f});
    }
    const bool moving = mMoveTime > 0.0f;
    if ((flags & eGeomDrawPrediction) && moving) {
        for (int i = 0; i < 4; ++i)
            mShape->DrawDebug(debug, PredictTransformS2W(kSteps[i] * mMoveTime), 1,
                              {0.5f * colour.x, 0.5f * colour.y, 0.5f * colour.z, dbgdraw::kStepAlphas[i]});
    }
    if ((mFlags & eContinuous) && moving) debug->DrawLine(PredictPos(0.0f), PredictPos(1.0f), {1, 0, 0, 0.5f});
    if (flags & eGeomDrawVolume) col::DrawSimpleBV(debug, GetBV(), {1, 0, 1, 0.5f}, 0.5f);
}

} // namespace qor::phy

namespace qor {

void phyGeom::SetDrawDebugFlags(std::uint32_t flags) const
{
    if (IsOk()) Get()->mDrawDebugFlags = flags;
}

void phyGeom::DrawDebug() const
{
    if (IsOk()) Get()->DrawDebug(vyn::dbg::GetFirstGuiDebugObj());
}

void phyGeom::DrawDebug(std::uint32_t flags) const
{
    // The flags stay set on the geom, so later calls without an argument draw the same things.
    SetDrawDebugFlags(flags);
    DrawDebug();
}

} // namespace qor
