#pragma once
// The game module hears of focus changes and of turns of the device. The
// system-event service calls the focus hook when the application loses
// focus (before sound and time stop) and again when it has it back (after
// they resume), and each call sets the game module's flag, which the module
// acts on and clears at its next step.
namespace qor {
class CGameApp;
class CGameModuleManager;
class IAppService;
} // namespace qor

namespace qorhockey {

// Sets the flag of the first game module of its type that is registered and
// not removed; nothing without one (or without a manager).
void OnFocusChanged(qor::CGameModuleManager* modules);

// Registers the hook, over the process's application, for the focus event
// of the service named "TelephonyService". False, registering nothing, when
// `app` has no such service.
bool AddFocusHook(qor::CGameApp& app);
// Registers the hook for the focus event of `named` when it is the
// system-event service; false, registering nothing, for none or a service
// of another type.
bool AddFocusHook(qor::IAppService* named);

// The device turned to one landscape or the other (right: 0, left, as it
// starts: 1): the game module found by its type keeps it for play's input,
// which swaps the tilt's sense and the screen buttons. Nothing without one.
void OnDisplayOrientationChanged(qor::CGameModuleManager* modules, bool landscapeRight);

// Installs the platform's hook for a turn of the device, over the process's
// application.
void AddOrientationHook();

} // namespace qorhockey
