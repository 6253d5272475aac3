#include "Startup/FocusHook.h"

#include "Startup/FindModule.h"

#include "dtl/delegate.h"
#include "game/BrevinarGame.h"
#include "gut/app/GameApp.h"
#include "gut/app/GameModuleManager.h"
#include "gut/app/services/TelephonyService.h"
#include "sal/app/AppViews.h"

namespace qorhockey {

namespace {

// The service calls its hooks without arguments: the game is the process's
// one application.
void OnApplicationFocusChanged()
{
    if (qor::CGameApp* app = qor::CGameApp::GetInstance()) OnFocusChanged(app->GetModuleManager());
}

void OnApplicationTurned(bool landscapeRight)
{
    if (qor::CGameApp* app = qor::CGameApp::GetInstance())
        OnDisplayOrientationChanged(app->GetModuleManager(), landscapeRight);
}

qor::CBrevinarGame* FindGame(qor::CGameModuleManager* modules) { return FindModule<qor::CBrevinarGame>(modules); }

} // namespace

void OnDisplayOrientationChanged(qor::CGameModuleManager* modules, bool landscapeRight)
{
    if (qor::CBrevinarGame* game = FindGame(modules)) game->SetDisplayOrientation(landscapeRight ? 0 : 1);
}

void AddOrientationHook() { qor::sal::iPhone::OnDeviceReoriented = &OnApplicationTurned; }

void OnFocusChanged(qor::CGameModuleManager* modules)
{
    if (qor::CBrevinarGame* game = FindGame(modules)) game->SetFocusChanged();
}

bool AddFocusHook(qor::IAppService* named)
{
    // Taken only when it is of the service's type: another service under
    // its name would be written through as if it were one.
    if (!named || named->GetTypeId() != qor::CTelephonyService::GetClassType()) return false;
    auto* telephony = static_cast<qor::CTelephonyService*>(named);
    telephony->AddCallback(qor::sal::eEventFocus, qor::dtl::static_delegate<void(), &OnApplicationFocusChanged>());
    return true;
}

bool AddFocusHook(qor::CGameApp& app)
{
    return AddFocusHook(app.GetServiceFromName(qor::CGameApp::HStrNS("TelephonyService")));
}

} // namespace qorhockey
