/*
 * Prepares the engine's camera for look-at moves by supplying whichever of root controller and
 * scene group it lacks.
 */
#include "game/CameraView.h"

#include "gfx/api/gfxScene.h"
#include "gfx/api/gfxScnGrp.h"
#include "gut/app/Engine.h"

namespace qor {

CEngineCameraView::CEngineCameraView(CEngine* engine) : mEngine(engine)
{
    if (!engine) return;
    mSceneCamera = engine->GetCamera();
    if (!mSceneCamera.GetRootController()) {
        if (CRootInterpolator* interp = gutRootInterp::CreateRootController()) mSceneCamera.SetRootController(interp);
    }
    if (!mSceneCamera.GetParentGroup().IsOk()) {
        gfxScnGrp group = engine->GetScene().CreateGroup(gfxScene::HashString("Camera Group"), res::CResRef(), true);
        if (group.IsOk()) (void)group.AddCamera(mSceneCamera);
    }
    // Taken last, so that it wraps the controller installed above as well as one the camera
    // already had.
    mRootInterp = gutRootInterp(mSceneCamera.GetRootController());
}

void CEngineCameraView::MakeCurrent()
{
    if (mEngine) mEngine->SetCamera(mSceneCamera);
}

} // namespace qor
