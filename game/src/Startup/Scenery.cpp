#include "Startup/Scenery.h"

#include "Startup/FirstScene.h"
#include "gfx/api/CScnFrame.h"
#include "gfx/api/CScnGrp.h"
#include "gut/app/Engine.h"
#include "gut/app/GameApp.h"
#include "gut/scene/CEngineSceneHost.h"
#include "gut/scene/CSceneManager.h"
#include "res/CResLock.h"
#include "res/resFileId.h"
#include "sal/app/ShellLog.h"
#include "vyn/mem/memory.h"

namespace qorhockey {

namespace {

using HStr = qor::CSceneManager::HStr;

// The host comes first so that it exists before the manager made on it and
// goes after it.
struct THostHolder {
    explicit THostHolder(qor::CEngine& engine) : mSceneHost(engine) {}
    qor::CEngineSceneHost mSceneHost;
};

class CScenery final : private THostHolder, public qor::CSceneManager {
public:
    explicit CScenery(qor::CEngine& engine)
        : THostHolder(engine), CSceneManager(&mSceneHost), mEngine(engine), mOwnCamera(engine.GetCamera())
    {}

    bool ShowGoals(qor::CSceneManager*) { return SetGoalsVisible(true); }
    bool HideGoals(qor::CSceneManager*) { return SetGoalsVisible(false); }
    // The view goes back to the camera the engine had before the intro.
    void EndIntro(const HStr&) { mEngine.SetCamera(mOwnCamera); }
    bool OwnCamera(qor::CSceneManager*)
    {
        mEngine.SetCamera(mOwnCamera);
        return true;
    }

private:
    bool SetGoalsVisible(bool visible)
    {
        const qor::gfxScnGrp rink = GetGroupByName(HStr(kFirstSceneGroup));
        if (!rink.IsOk()) return false;
        for (const char* name : {"goal_home", "goal_away"})
            if (qor::gfx::CScnFrame* goal = rink.Get()->FindChild(HStr(name), true))
                goal->SetFlags(visible ? goal->GetFlags() | qor::gfx::kFrameVisible
                                       : goal->GetFlags() & ~qor::gfx::kFrameVisible);
        return true;
    }

    qor::CEngine& mEngine;
    qor::gfxScnCam mOwnCamera;
};

// The scenery the last AddScenery registered; StartScenery takes it only
// while `app` still holds it.
CScenery* sScenery = nullptr;

} // namespace

bool AddScenery(qor::CGameApp& app, qor::CEngine& engine)
{
    if (!engine.GetScene().IsOk()) {
        qor::sal::app::ShellLog("the scenery is not read: the engine has no scene (no graphics device)");
        return false;
    }
    auto* scenery = qor::vyn::mem::New<CScenery>(engine);
    if (!scenery) return false;
    app.RegisterService(scenery);
    sScenery = scenery;
    scenery->AddCustom(HStr("ShowGoals"), qor::dtl::bind_method<&CScenery::ShowGoals>(scenery));
    scenery->AddCustom(HStr("HideGoals"), qor::dtl::bind_method<&CScenery::HideGoals>(scenery));
    scenery->AddCustom(HStr("OwnCamera"), qor::dtl::bind_method<&CScenery::OwnCamera>(scenery));
    scenery->AddEventListener(HStr("EndIntro"), qor::dtl::bind_method<&CScenery::EndIntro>(scenery));
    return true;
}

bool StartScenery(qor::CGameApp& app, qor::CEngine& engine)
{
    CScenery* scenery = sScenery;
    if (!scenery || app.FindService(scenery) >= static_cast<int>(app.GetServiceCount())) return false;
    const qor::res::CResLock doc(engine.GetRes(qor::resFileId(kSceneryFile)));
    if (doc.IsEmpty() || !scenery->Parse(doc)) {
        qor::sal::app::ShellLog("the scenery %s could not be read", kSceneryFile);
        return false;
    }
    // The first scene is already in the engine's scene: the description's
    // group of that name is it.
    (void)scenery->SetLoadedGroup(HStr(kFirstSceneGroup),
                                  engine.GetScene().FindGroup(qor::CGameApp::HStrNS(kFirstSceneGroup)));
    return true;
}

} // namespace qorhockey
