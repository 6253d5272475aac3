/*
 * Loads the opening scene into the engine's scene as a named group, switches its lights on and
 * copies the authored camera's view and lens to the engine's camera. LoadFirstScene must run
 * first: SetFirstSceneLens finds the group by name and can then be called again by itself to refit
 * the lens to the camera's present aspect.
 */
#include "Startup/FirstScene.h"

#include "gfx/api/CScnCam.h"
#include "gfx/api/CScnGrp.h"
#include "gfx/api/CScnLight.h"
#include "gut/app/Engine.h"
#include "gut/app/GameApp.h"
#include "res/CResRef.h"
#include "res/resFileId.h"
#include "sal/app/ShellLog.h"

namespace qorhockey {

bool LoadFirstScene(qor::CEngine& engine)
{
    if (!engine.GetScene().IsOk()) {
        qor::sal::app::ShellLog("the rink is not shown: the engine has no scene (no graphics device)");
        return false;
    }
    const qor::res::CResRef doc = engine.GetRes(qor::resFileId(kFirstSceneFile));
    if (doc.IsEmpty()) {
        qor::sal::app::ShellLog("the scene %s could not be read", kFirstSceneFile);
        return false;
    }
    const qor::gfxScnGrp group = engine.GetScene().CreateGroup(qor::CGameApp::HStrNS(kFirstSceneGroup), doc, true);
    if (!group.IsOk()) {
        qor::sal::app::ShellLog("the scene %s was refused", kFirstSceneFile);
        return false;
    }
    // A light lights nothing until it is switched on: the scene's lights
    // are the arena's, on from the start.
    for (qor::gfx::CScnFrame* f = group.Get()->FirstFrame(); f; f = group.Get()->NextFrame(f))
        if (f->GetType() == qor::gfx::eFrameType_Light) static_cast<qor::gfx::CScnLight*>(f)->SetEnabled(true);
    auto* authored = static_cast<qor::gfx::CScnCam*>(group.Get()->FindFirst(qor::gfx::eFrameType_Camera));
    // A scene without a camera still counts as loaded; the engine's camera then keeps the view it
    // had.
    if (!authored || !engine.GetCamera().IsOk()) return true;
    // The engine's camera stays the one the scene and debug drawing use; it
    // takes the authored view, and its aspect stays the screen's.
    qor::GVec3<float> eye{}, ahead{}, up{};
    authored->GetEye(eye);
    authored->GetLookAt(ahead);
    authored->GetUp(up);
    // GetLookAt is taken as a direction from the eye, while SetView is given a point: eye (0, 2,
    // 5) and direction (0, 0, -1) make (0, 2, 4).
    engine.GetCamera().SetView(eye, qor::GVec3<float>{eye.x + ahead.x, eye.y + ahead.y, eye.z + ahead.z}, up);
    (void)SetFirstSceneLens(engine);
    return true;
}

bool SetFirstSceneLens(qor::CEngine& engine)
{
    if (!engine.GetScene().IsOk() || !engine.GetCamera().IsOk()) return false;
    const qor::gfxScnGrp group = engine.GetScene().FindGroup(qor::CGameApp::HStrNS(kFirstSceneGroup));
    if (!group.IsOk()) return false;
    auto* authored = static_cast<qor::gfx::CScnCam*>(group.Get()->FindFirst(qor::gfx::eFrameType_Camera));
    if (!authored) return false;
    // The field of view and the near and far planes come from the authored camera, the aspect from
    // the engine's, so a changed aspect needs this call again.
    engine.GetCamera().SetProjectionFOV(authored->GetFOV(true), engine.GetCamera().GetAspect(), authored->GetNear(),
                                        authored->GetFar(), true);
    return true;
}

} // namespace qorhockey
