// The application's calls into the graphics debug module, declared with the
// application's other links and made here, where the module is known.
#include "gut/app/AppLinks.h"
#include "gut/app/GameModuleManager.h"
#include "gut/app/modules/GfxDebugMode.h"
#include "vyn/mem/memory.h"

namespace qor::app_detail {

namespace {

// Finds the graphics debug module by its class type in a module manager and passes the
// application's requests on to it. No id is kept between calls: each one looks the module up
// again. A null manager gives kInvalidId just as a manager without the module does, so a single
// test of the id covers both cases before the manager is used. Until the module has been added,
// the other calls change nothing, and those with a result return false.
int GfxDebugModuleId(CGameModuleManager* manager)
{
    return manager ? manager->GetGameModuleIDFromType(CGfxDebugMode::GetClassType()) : CGameModuleManager::kInvalidId;
}

} // namespace

void AddGfxDebugModule(CGameModuleManager* manager)
{
    // The manager needs its own test here: null also yields kInvalidId, which on this line means
    // "not added yet".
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

// The selection is written only when true is returned; otherwise the caller's value stays as it
// was.
bool GetGfxDebugSelection(CGameModuleManager* manager, gfxScnFrame& selection)
{
    const int id = GfxDebugModuleId(manager);
    if (id == CGameModuleManager::kInvalidId || manager->GetModuleState(id) != CGameModuleManager::eEnabled)
        return false;
    const auto* module = static_cast<const CGfxDebugMode*>(manager->GetGameModule(id));
    if (!module) return false;
    selection = module->GetSelection();
    return true;
}

} // namespace qor::app_detail
