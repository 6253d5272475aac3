/*
 * Passes key events to the game-state machine's default handler, through a module that
 * AddKeyActions makes, adds and enables.
 */
#include "Startup/KeyActions.h"

#include "gut/app/GameApp.h"
#include "gut/app/GameModuleManager.h"
#include "gut/app/services/GameStates.h"
#include "sal/app/ShellLog.h"
#include "vyn/mem/memory.h"

namespace qorhockey {

bool CKeyActionsModule::OnKeyboardEvent(const qor::vyn::input::TKeyboardEvent& event)
{
    return qor::CGameStates::DefaultKeyboardEvent(mStates, event);
}

bool AddKeyActions(qor::CGameApp& app, qor::CGameStates& states)
{
    qor::CGameModuleManager* modules = app.GetModuleManager();
    if (!modules) {
        qor::sal::app::ShellLog("keys reach no screen: the application has no module manager");
        return false;
    }
    // The module keeps a reference to `states`, which therefore has to outlive it.
    const int id = modules->AddGameModule(qor::vyn::mem::New<CKeyActionsModule>(states));
    if (id == qor::CGameModuleManager::kInvalidId) {
        qor::sal::app::ShellLog("keys reach no screen: their module could not be made");
        return false;
    }
    // Reached only with a valid id, so a module that could not be made is never enabled.
    modules->EnableModule(id);
    return true;
}

} // namespace qorhockey
