// The binders' shared look-ups.
#include "BinderKit.h"

namespace qor::scenedbg {

// Finds the running scene manager and decides whether an address from an inspector still belongs
// to it. App and SceneService give null when there is no application, so callers must test the
// result. The other look-ups walk the triggers first, then the shots of each sequence, and stop at
// the first match.
CGameApp* App() { return CGameApp::HasApplication() ? CGameApp::GetInstance() : nullptr; }

CSceneManager* SceneService()
{
    CGameApp* app = App();
    return app ? app->GetService<CSceneManager>() : nullptr;
}

// Only addresses are compared, so `list` is never read through.
const CSceneManager::TActions* FindActionList(const CSceneManager& scenes, const void* list)
{
    if (!list) return nullptr;
    for (const CSceneManager::TTriggerInfo& t : scenes.GetTriggers())
        if (&t.mActions == list) return &t.mActions;
    for (const CSceneManager::TSequenceInfo& s : scenes.GetSequences())
        for (const CSceneManager::TShotInfo& shot : s.mShots)
            if (&shot.mActions == list) return &shot.mActions;
    return nullptr;
}

// The result is mutable because DoGenericAction erases from it.
CSceneManager::TActions* FindListOfAction(CSceneManager& scenes, const void* action)
{
    for (CSceneManager::TTriggerInfo& t : scenes.EditTriggers())
        if (IsElementOf(t.mActions, action)) return &t.mActions;
    for (CSceneManager::TSequenceInfo& s : scenes.EditSequences())
        for (CSceneManager::TShotInfo& shot : s.mShots)
            if (IsElementOf(shot.mActions, action)) return &shot.mActions;
    return nullptr;
}

namespace {

// Actions of other kinds give null from get and are passed over. The const_cast serves only that
// call; the result is read through a const pointer.
bool InActions(const CSceneManager::TActions& actions, const void* events)
{
    for (const CSceneManager::TAction& a : actions)
        if (const CSceneManager::TSetAnimation* set =
                const_cast<CSceneManager::TAction&>(a).get<CSceneManager::TSetAnimation>())
            for (const CSceneManager::TSetAnimItem& item : set->mItems)
                if (&item.mEvents == events) return true;
    return false;
}

} // namespace

// `events` is compared, never dereferenced, so an outdated address simply gives false.
bool IsEventListOf(const CSceneManager& scenes, const void* events)
{
    for (const CSceneManager::TTriggerInfo& t : scenes.GetTriggers())
        if (InActions(t.mActions, events)) return true;
    for (const CSceneManager::TSequenceInfo& s : scenes.GetSequences())
        for (const CSceneManager::TShotInfo& shot : s.mShots)
            if (InActions(shot.mActions, events)) return true;
    return false;
}

} // namespace qor::scenedbg
