// The application's calls into the game-module manager.
#include "AppLinks.h"

#include "gut/app/GameApp.h"
#include "gut/app/GameModuleManager.h"
#include "vyn/mem/memory.h"

namespace qor::app_detail {

CGameModuleManager* CreateModuleManager(CEngine* engine, vyn::time::CScheduler* scheduler)
{
    CGameModuleManager* manager = vyn::mem::New<CGameModuleManager>();
    // A manager whose Init fails is deleted at once, so the caller gets either a started manager
    // or null.
    if (manager && !manager->Init(engine, scheduler)) {
        vyn::mem::Delete(manager);
        manager = nullptr;
    }
    return manager;
}

void DestroyModuleManager(CGameModuleManager* manager)
{
    if (!manager) return;
    // End works on the manager itself, so it has to run before the delete.
    manager->End();
    vyn::mem::Delete(manager);
}

bool OfferToModules(CGameModuleManager* manager, const vyn::input::TInputEvent& event)
{
    // No manager counts as event not taken.
    return manager && manager->OnInputEvent(event);
}

} // namespace qor::app_detail
