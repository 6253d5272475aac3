#pragma once
// The application's calls into the game-module manager, the graphics debug
// module and the input module, kept in one place.
namespace qor::vyn::input {
struct TInputEvent;
}
namespace qor::vyn::time {
class CScheduler;
}

namespace qor {
class gfxScnFrame;
class CEngine;
class IAppService;
class CGameApp;
class CGameModuleManager;
class IAppService;
} // namespace qor

namespace qor::app_detail {

// A new manager started on the engine and the scheduler; null on failure
// (nothing is left behind).
CGameModuleManager* CreateModuleManager(CEngine* engine, vyn::time::CScheduler* scheduler);
// Ends (its modules leave and are destroyed) and destroys it; null is ignored.
void DestroyModuleManager(CGameModuleManager* manager);
// True when an enabled module took the event.
bool OfferToModules(CGameModuleManager* manager, const vyn::input::TInputEvent& event);

// The graphics debug module: added disabled; enabled or disabled by its type.
void AddGfxDebugModule(CGameModuleManager* manager);
// The graphics debug module's desktop, while it shows, before anyone else.
bool OfferToDebugDesktop(CGameModuleManager* manager, const vyn::input::TInputEvent& event);
void EnableGfxDebugModule(CGameModuleManager* manager, bool enable);
// True when the module is registered; `enabled` receives its state.
bool FindGfxDebugModule(CGameModuleManager* manager, bool& enabled);
// True when the module is registered and enabled; `selection` receives its
// selected frame (left alone otherwise).
bool GetGfxDebugSelection(CGameModuleManager* manager, gfxScnFrame& selection);

// The engine's console commands for `app` (a new service, null without
// memory).
IAppService* CreateDbgCommands(CGameApp& app);
// The graphics console commands over `app` (made with vyn::mem::New; null
// without memory).
IAppService* CreateGfxDbgCommands(CGameApp* app);

// The input module with the application's handler registered after the devices.
void InitInput(CGameApp* app);
void UnregisterInputHandler(CGameApp* app);
void EndInput();

} // namespace qor::app_detail
