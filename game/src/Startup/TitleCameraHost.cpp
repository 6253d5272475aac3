/*
 * Reads and writes the engine camera's pose for the title's camera move. GetCameraPose and
 * PlaceCamera both look for a root interpolator on the camera, so a placed pose is also the one
 * read back while the interpolator holds it. Without an engine or a valid camera, reading returns
 * false and leaves the outputs untouched, and placing does nothing.
 */
#include "Startup/TitleCameraHost.h"

#include "Startup/FirstScene.h"
#include "gut/anm/CRootInterpolator.h"
#include "gut/app/Engine.h"
#include "gut/app/GameApp.h"
#include "gut/app/GameModuleManager.h"
#include "gut/app/modules/GfxDebugMode.h"

namespace qorhockey {

bool CEngineTitleCameraHost::GetCameraPose(qor::GVec3<float>& pos, qor::TQuatF& rot) const
{
    qor::CEngine* engine = mApp.GetEngine();
    if (!engine || !engine->GetCamera().IsOk()) return false;
    const qor::gfxScnCam& camera = engine->GetCamera();
    // The interpolator's pose wins over the frame's; the frame is read only when the camera has no
    // such interpolator.
    if (const qor::gutRootInterp interp(camera.GetRootController()); interp.GetRootController()) {
        interp.GetPosRot(pos, rot);
        return true;
    }
    camera.GetFrame().GetPos(pos);
    camera.GetFrame().GetRot(rot);
    return true;
}

bool CEngineTitleCameraHost::IsCameraClaimed() const
{
    const qor::CGameModuleManager* modules = mApp.GetModuleManager();
    if (!modules) return false;
    const int id = modules->GetGameModuleIDFromType(qor::CGfxDebugMode::GetClassType());
    // A module that was never added gives kInvalidId, and the short circuit keeps that id from
    // reaching GetModuleState. A module that is present but not enabled does not claim the camera.
    return id != qor::CGameModuleManager::kInvalidId &&
           modules->GetModuleState(id) == qor::CGameModuleManager::eEnabled;
}

void CEngineTitleCameraHost::PlaceCamera(const qor::GVec3<float>& eye, const qor::GVec3<float>& target,
                                         const qor::GVec3<float>& up)
{
    qor::CEngine* engine = mApp.GetEngine();
    if (!engine || !engine->GetCamera().IsOk()) return;
    qor::gfxScnCam& camera = engine->GetCamera();
    camera.SetView(eye, target, up);
    // Play leaves its interpolator on the camera: it holds the new pose.
    if (qor::gutRootInterp interp(camera.GetRootController()); interp.GetRootController())
        interp.SetToLookAt(eye, target, up, 0);
}

void CEngineTitleCameraHost::RestoreLens()
{
    if (qor::CEngine* engine = mApp.GetEngine()) (void)SetFirstSceneLens(*engine);
}

} // namespace qorhockey
