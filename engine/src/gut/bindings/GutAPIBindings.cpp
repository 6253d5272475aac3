// The game-utilities API binder and the module's registration of bindings.
#include "gut/bindings/GutAPIBindings.h"

#include "gut/app/GameApp.h"
#include "gut/app/services/GameStates.h"
#include "gut/app/services/dbg/GameStatesBindings.h"
#include "gut/gutRoot.h"
#include "gut/scene/CSceneManager.h"
#include "gut/scene/dbg/SceneBinder.h"
#include "vyn/bindings/BindedObj.h"
#include "vyn/bindings/Expose.h"
#include "vyn/mem/memory.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/ptable/PropTypes.h"

// Offers a "gutAPI" object for inspection, with actions to pause, resume and single-step the
// running application and to show its scene manager or show and hide its game states. GetActions
// lists the action names and DoAction matches the same constants, so a new action needs an entry
// in both. The actions take no object: DoAction fetches the application instance on each call.
// DefaultBindingAPI adds or removes this binder together with those of the scene manager and the
// game states.
QOR_PROP_TYPE_INSTANTIATE(::qor::vyn::io::CFileId);

namespace qor {

namespace {

using HStr = vyn::HashString<vyn::CHStrMgrNS>;
using TConstName = vyn::StaticHashString<vyn::CHStrMgrNS>;
using TGetFn = bool(dtl::TTypeId, CPropTable&, const void*);
using TDoFn = bool(dtl::TTypeId, const CPropTable&, void*, const vyn::TBindName&);

const TConstName kCategory("Category");
const TConstName kPause("Pause");
const TConstName kResume("Resume");
const TConstName kStep("Step");
const TConstName kShowSceneManager("Show Scene Manager");
const TConstName kShowGameStates("ShowGameStates");
const TConstName kHideGameStates("HideGameStates");

// The API acts on the running application, not on an object.
vynBindedObj ApiObject()
{
    vynBindedObj api;
    // With all pointers null each call builds an equal object, which lets DefaultBindingAPI detach
    // with a fresh one what it attached with another.
    api._init(dtl::TypeId<TGutAPIBindings>(), nullptr, nullptr, nullptr);
    return api;
}

// Creates the scene manager on first demand and registers it as a service, so that it has an owner
// before it is attached.
void ShowSceneManager(CGameApp& app)
{
    CSceneManager* scenes = app.GetService<CSceneManager>();
    if (!scenes) {
        // The application owns its services: it frees this one with them.
        scenes = vyn::mem::New<CSceneManager>(nullptr);
        // Without memory nothing is registered or attached, and the action ends quietly.
        if (!scenes) return;
        app.RegisterService(scenes);
    }
    vynBindedObj bound;
    bound._init(dtl::TypeId<CSceneManager>(), nullptr, scenes, scenes);
    vynExpose::AttachObject(bound, HStr("Tree"), HStr("Scene Manager"), HStr("Left"));
}

// If the application has no game-state service, both pointers are null, and the game-state
// binder's GetProperties answers false for such an object.
vynBindedObj GameStatesObject(CGameApp& app)
{
    CGameStates* states = app.GetService<CGameStates>();
    vynBindedObj bound;
    bound._init(dtl::TypeId<CGameStates>(), nullptr, states, states);
    return bound;
}

} // namespace

TGutAPIBindings::TGutAPIBindings()
{
    mGetActions = dtl::static_delegate<TGetFn, &TGutAPIBindings::GetActions>();
    mDoAction = dtl::static_delegate<TDoFn, &TGutAPIBindings::DoAction>();
}

bool TGutAPIBindings::GetActions(dtl::TTypeId, CPropTable& out, const void*)
{
    // Actions carry this empty parameter table, while the category entries carry a text and have
    // no branch in DoAction.
    const CPropTable none;
    (void)out.Add(kCategory, HStr("Game Utilities"));
    (void)out.Add(kCategory, HStr("Time"));
    (void)out.Add(kPause, none);
    (void)out.Add(kResume, none);
    (void)out.Add(kStep, none);
    (void)out.Add(kCategory, HStr("Game Utilities"));
    (void)out.Add(kShowSceneManager, none);
    (void)out.Add(kShowGameStates, none);
    (void)out.Add(kHideGameStates, none);
    return true;
}

bool TGutAPIBindings::DoAction(dtl::TTypeId, const CPropTable&, void*, const vyn::TBindName& action)
{
    CGameApp* app = CGameApp::GetInstance();
    // With no application running, the request is dropped but still reported as handled, like an
    // unknown action.
    if (!app) return true;
    vyn::time::CScheduler& scheduler = app->GetScheduler();
    if (action == kPause)
        scheduler.SetTimePaused(true);
    else if (action == kResume)
        scheduler.SetTimePaused(false);
    else if (action == kStep) {
        // Stepping works only while time is paused, by the fixed kGutStepMs; while time runs, the
        // request is ignored.
        if (scheduler.IsTimePaused()) app->UpdateStep(kGutStepMs);
    } else if (action == kShowSceneManager)
        ShowSceneManager(*app);
    else if (action == kShowGameStates)
        vynExpose::AttachObject(GameStatesObject(*app), HStr("Tree"), HStr("GameStates"), HStr("Left"));
    else if (action == kHideGameStates && app->GetService<CGameStates>())
        // Bound objects compare by their pointers: without a machine this
        // would match the API's own attachment.
        vynExpose::DettachObject(GameStatesObject(*app));
    return true;
}

bool DefaultBindingAPI(bool add)
{
    const TGutAPIBindings holder;
    bool ok = true;
    if (add) {
        // The binder is registered before the object that relies on it is attached.
        ok = vyn::AddBind(dtl::TypeId<TGutAPIBindings>(), holder);
        vynExpose::AttachObject(ApiObject(), HStr("Tree"), HStr("gutAPI"), HStr("Top"));
    } else {
        ok = vyn::RemoveBind(dtl::TypeId<TGutAPIBindings>(), holder);
        vynExpose::DettachObject(ApiObject());
    }
    // Both results are stored before they are combined: calling the functions inside the && chain
    // would skip the later ones after a first failure and leave the registration half done.
    const bool scenes = DefaultSceneManagerBindings(add);
    const bool states = DefaultGameStatesBindings(add);
    return ok && scenes && states;
}

} // namespace qor
