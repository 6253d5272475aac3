#include "Startup/TitleCameraHost.h"

#include "Startup/FirstScene.h"
#include "gut/anm/CRootInterpolator.h"
#include "gut/app/Engine.h"

namespace qorhockey {

bool CEngineTitleCameraHost::GetCameraPose(qor::GVec3<float>& pos, qor::TQuatF& rot) const
{
    const qor::gfxScnCam& camera = mEngine.GetCamera();
    if (!camera.IsOk()) return false;
    camera.GetFrame().GetPos(pos);
    camera.GetFrame().GetRot(rot);
    return true;
}

void CEngineTitleCameraHost::PlaceCamera(const qor::GVec3<float>& eye, const qor::GVec3<float>& target,
                                         const qor::GVec3<float>& up)
{
    qor::gfxScnCam& camera = mEngine.GetCamera();
    if (!camera.IsOk()) return;
    camera.SetView(eye, target, up);
    // Play leaves its interpolator on the camera: it holds the new pose.
    if (qor::gutRootInterp interp(camera.GetRootController()); interp.GetRootController())
        interp.SetToLookAt(eye, target, up, 0);
}

void CEngineTitleCameraHost::RestoreLens() { (void)SetFirstSceneLens(mEngine); }

} // namespace qorhockey
