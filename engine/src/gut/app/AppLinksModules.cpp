// The application's calls into the game-module manager.
#include "AppLinks.h"

#include "gut/app/GameApp.h"
#include "gut/app/GameModuleManager.h"
#include "gut/app/GfxDebugMode.h"
#include "vyn/mem/memory.h"

namespace qor::app_detail {

namespace {

int GfxDebugModuleId(CGameModuleManager* manager)
{
    return manager ? manager->GetGameModuleIDFromType(CGfxDebugMode::GetClassType()) : CGameModuleManager::kInvalidId;
}

} // namespace

CGameModuleManager* CreateModuleManager(CEngine* engine, vyn::time::CScheduler* scheduler)
{
    CGameModuleManager* manager = vyn::mem::New<CGameModuleManager>();
    if (manager && !manager->Init(engine, scheduler)) {
        vyn::mem::Delete(manager);
        manager = nullptr;
    }
    return manager;
}

void DestroyModuleManager(CGameModuleManager* manager)
{
    if (!manager) return;
    manager->End();
    vyn::mem::Delete(manager);
}

bool OfferToModules(CGameModuleManager* manager, const vyn::input::TInputEvent& event)
{
    return manager && manager->OnInputEvent(event);
}

void AddGfxDebugModule(CGameModuleManager* manager)
{
    if (manager && GfxDebugModuleId(manager) == CGameModuleManager::kInvalidId)
        manager->AddGameModule(vyn::mem::New<CGfxDebugMode>(manager->GetEngine()));
}

bool OfferToDebugDesktop(CGameModuleManager* manager, const vyn::input::TInputEvent& event)
{
    const int id = GfxDebugModuleId(manager);
    if (id == CGameModuleManager::kInvalidId) return false;
    auto* module = static_cast<CGfxDebugMode*>(manager->GetGameModule(id));
    return module && module->OfferToDesktop(event);
}

void EnableGfxDebugModule(CGameModuleManager* manager, bool enable)
{
    const int id = GfxDebugModuleId(manager);
    if (id == CGameModuleManager::kInvalidId) return;
    if (enable)
        manager->EnableModule(id);
    else
        (void)manager->DisableModule(id); // false only when it was not enabled: then it is off already
}

bool FindGfxDebugModule(CGameModuleManager* manager, bool& enabled)
{
    const int id = GfxDebugModuleId(manager);
    if (id == CGameModuleManager::kInvalidId) return false;
    enabled = manager->GetModuleState(id) == CGameModuleManager::eEnabled;
    return true;
}

} // namespace qor::app_detail
