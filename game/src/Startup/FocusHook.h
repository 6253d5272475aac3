#pragma once
// The game module hears of focus changes and of turns of the device. The
// system-event service calls the focus hook when the application loses
// focus (before sound and time stop) and again when it has it back (after
// they resume), and each call sets the game module's flag, which the module
// acts on and clears at its next step.
//
// Both hooks are bound to a hook object made over one module manager, so
// they reach that manager's game module and no other application's. The
// object takes both back when it ends: the service and the platform layer
// never call into an object that is gone.
#include "vyn/app/AppService.h"

namespace qor {
class CGameApp;
class CGameModuleManager;
class CTelephonyService;
} // namespace qor

namespace qorhockey {

// Sets the flag of the first game module of its type that is registered and
// not removed; nothing without one (or without a manager).
void OnFocusChanged(qor::CGameModuleManager* modules);

// The device turned to one landscape or the other (right: 0, left, as it
// starts: 1): the game module found by its type keeps it for play's input,
// which swaps the tilt's sense and the screen buttons. Nothing without one.
void OnDisplayOrientationChanged(qor::CGameModuleManager* modules, bool landscapeRight);

// The hook object. An application owns it as one of its services,
// registered before the system-event service: the application ends its
// services in the order they were registered, so this object takes its
// focus hook back while the service it was registered with still stands.
// Main thread only.
class CFocusHook final : public qor::CAppService<CFocusHook> {
public:
    // Over `modules` (not owned; null: the hooks do nothing). The owner
    // keeps it no longer than the manager, or unhooks it first.
    explicit CFocusHook(qor::CGameModuleManager* modules);
    // Unhooks.
    ~CFocusHook() override;
    CFocusHook(const CFocusHook&) = delete;
    CFocusHook& operator=(const CFocusHook&) = delete;

    // "FocusHook".
    HStrNS GetName() const override;

    // Registers the focus hook for the focus event of `named` when it is the
    // system-event service, in place of its registration with any service
    // before. False, changing nothing, for none or a service of another
    // type: another service under its name would be written through as if it
    // were one. The service must stand until this object unhooks or ends.
    bool HookFocus(qor::IAppService* named);
    // Installs the platform's hook for a turn of the device, in place of
    // whatever it held.
    void HookOrientation();
    // Takes the focus hook back from its service, and empties the
    // platform's turn hook while it is still this object's (a later one
    // stays).
    void Unhook();

    // What the hooks call: OnFocusChanged and OnDisplayOrientationChanged
    // over this object's manager.
    void FocusChanged();
    void Turned(bool landscapeRight);

private:
    void UnhookFocus();

    qor::CGameModuleManager* mModules = nullptr;  // not owned
    qor::CTelephonyService* mTelephony = nullptr; // holds the focus hook; not owned
};

// Makes `app`'s hook object over its module manager, registers it with
// `app`, which then owns it, and installs the turn hook. Called before the
// system-event service is registered (see CFocusHook). Null, hooking
// nothing, when `app` takes no more services.
CFocusHook* AddOrientationHook(qor::CGameApp& app);

// Registers the focus hook of `app`'s hook object with its service named
// "TelephonyService". False, registering nothing, when `app` has no hook
// object or no such service.
bool AddFocusHook(qor::CGameApp& app);

} // namespace qorhockey
