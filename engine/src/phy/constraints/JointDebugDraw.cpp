// A joint drawn for debugging: where it holds its bodies, and how far apart
// the two frames have drifted.
#include "phy/constraints/Joint.h"
#include "phy/constraints/Rigid.h"
#include "vyn/GuiDebug.h"

namespace qor::phy {

void CJoint::DrawDebug(vyn::dbg::IGuiDebugObj* debug) const
{
    if (!debug || !HasBodies()) return;
    const TPosQuatPhy frame1 = GetFramePQ();
    const TPosQuatPhy frame2 = jnt::Compose({mBody2->mPos, mBody2->mQuat}, mLocalFrame2);
    debug->DrawAxis(frame1.p, frame1.q, 0.4f);
    debug->DrawAxis(frame2.p, frame2.q, 0.25f);
    debug->DrawLine(frame1.p, frame2.p, mBrokenMask == 0 ? GVec4<float>{1, 1, 1, 0.5f} : GVec4<float>{1, 0, 0, 0.1f});
}

} // namespace qor::phy
