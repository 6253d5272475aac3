/*
 * Carries two notices from the platform, a change of focus and a turn of the device, to the game
 * module. AddOrientationHook makes the hook object, gives it to the application and installs the
 * turn hook; AddFocusHook finds that object again and joins it to the telephony service, so it has
 * to come second. The module is looked up on each notice and not kept.
 */
#include "Startup/FocusHook.h"

#include "Startup/FindModule.h"

#include "dtl/delegate.h"
#include "game/BrevinarGame.h"
#include "gut/app/GameApp.h"
#include "gut/app/GameModuleManager.h"
#include "gut/app/services/TelephonyService.h"
#include "sal/app/AppViews.h"
#include "vyn/mem/memory.h"

namespace qorhockey {

namespace {

qor::CBrevinarGame* FindGame(qor::CGameModuleManager* modules) { return FindModule<qor::CBrevinarGame>(modules); }

} // namespace

void OnDisplayOrientationChanged(qor::CGameModuleManager* modules, bool landscapeRight)
{
    if (qor::CBrevinarGame* game = FindGame(modules)) game->SetDisplayOrientation(landscapeRight ? 0 : 1);
}

void OnFocusChanged(qor::CGameModuleManager* modules)
{
    if (qor::CBrevinarGame* game = FindGame(modules)) game->SetFocusChanged();
}

CFocusHook::CFocusHook(qor::CGameModuleManager* modules) : mModules(modules) {}

CFocusHook::~CFocusHook() { Unhook(); }

CFocusHook::HStrNS CFocusHook::GetName() const { return HStrNS("FocusHook"); }

void CFocusHook::FocusChanged() { OnFocusChanged(mModules); }

void CFocusHook::Turned(bool landscapeRight) { OnDisplayOrientationChanged(mModules, landscapeRight); }

bool CFocusHook::HookFocus(qor::IAppService* named)
{
    if (!named || named->GetTypeId() != qor::CTelephonyService::GetClassType()) return false;
    // Comes after the type check, so a refused service leaves the earlier hook in place. Without
    // it a second call would lose the pointer to the earlier service while that one still held the
    // callback.
    UnhookFocus();
    mTelephony = static_cast<qor::CTelephonyService*>(named);
    mTelephony->AddCallback(qor::sal::eEventFocus, qor::dtl::bind_method<&CFocusHook::FocusChanged>(this));
    return true;
}

void CFocusHook::HookOrientation()
{
    qor::sal::iPhone::OnDeviceReoriented = qor::dtl::bind_method<&CFocusHook::Turned>(this);
}

void CFocusHook::UnhookFocus()
{
    // Null until HookFocus succeeds and again after an unhook, so the destructor may run this
    // after Unhook has. The delegate is built anew from the same method and object as in
    // HookFocus.
    if (!mTelephony) return;
    (void)mTelephony->RemoveCallback(qor::sal::eEventFocus, qor::dtl::bind_method<&CFocusHook::FocusChanged>(this));
    mTelephony = nullptr;
}

void CFocusHook::Unhook()
{
    UnhookFocus();
    if (qor::sal::iPhone::OnDeviceReoriented == qor::dtl::bind_method<&CFocusHook::Turned>(this))
        qor::sal::iPhone::OnDeviceReoriented = {};
}

CFocusHook* AddOrientationHook(qor::CGameApp& app)
{
    auto* hook = qor::vyn::mem::New<CFocusHook>(app.GetModuleManager());
    if (!hook) return nullptr;
    app.RegisterService(hook);
    // A registry without room drops the service; it is not the
    // application's then, and nothing may call it.
    if (app.FindService(hook) < 0) {
        qor::vyn::mem::Delete(hook);
        return nullptr;
    }
    // Last, once the application owns the object: HookOrientation replaces whatever hook the
    // platform held, and a failed registration should not cost it that.
    hook->HookOrientation();
    return hook;
}

bool AddFocusHook(qor::CGameApp& app)
{
    CFocusHook* hook = app.GetService<CFocusHook>();
    return hook && hook->HookFocus(app.GetServiceFromName(qor::CGameApp::HStrNS("TelephonyService")));
}

} // namespace qorhockey
