// The game application's input stage, input routing and debug keys.
#include "AppLinks.h"
#include "gut/app/Engine.h"
#include "gut/app/GameApp.h"
#include "gut/app/GameModuleManager.h"
#include "gui/base/GuiSystem.h"
#include "vyn/InputEvents.h"

namespace qor {

bool CGameApp::InitInput()
{
    // Once: a later pass keeps the devices and the handler.
    if (!mInputRegistered) {
        app_detail::InitInput(this);
        mInputRegistered = true;
    }
    return true;
}

bool CGameApp::InitGameMode()
{
    // A manager from an earlier pass keeps its modules and its process.
    if (mModuleManager) return true;
    mModuleManager = app_detail::CreateModuleManager(mEngine, &GetScheduler());
    if (!mModuleManager) return false;
    // The manager's one fixed-step process runs the whole logic step.
    mModuleManager->SetLogicStep(CGameModuleManager::TLogicStep(this, &CGameApp::RunLogicStep));
    return true;
}

void CGameApp::OnInputEvent(const vyn::input::TInputEvent& event)
{
    bool taken = false;
    switch (event.GetType()) {
    case vyn::input::eInputKeyboard: {
        const vyn::input::TKeyboardEvent& key = event.AsKeyboard();
        taken = OnKeyboardEvent(key) || app_detail::OfferToDebugDesktop(mModuleManager, event) ||
                (mEngine && mEngine->OnKeyboardEvent(key));
        break;
    }
    case vyn::input::eInputMouse:
        taken = app_detail::OfferToDebugDesktop(mModuleManager, event) ||
                (mEngine && mEngine->OnMouseEvent(event.AsMouse()));
        break;
    default: break;
    }
    if (!taken && mModuleManager) taken = app_detail::OfferToModules(mModuleManager, event);
    if (!taken && mGuiSystem) {
        // The GUI reads its own copy of the fields: the input records are
        // this framework's, above the GUI.
        gui::TGuiInputEvent gui;
        gui.mType = event.GetType();
        if (event.GetType() == vyn::input::eInputKeyboard) {
            const vyn::input::TKeyboardEvent& key = event.AsKeyboard();
            gui.mAction = static_cast<std::uint32_t>(key.mEvent);
            gui.mKey = static_cast<std::uint32_t>(key.mKey);
            gui.mHandled = key.mHandled;
        } else if (event.GetType() == vyn::input::eInputMouse) {
            const vyn::input::TMouseEvent& mouse = event.AsMouse();
            gui.mAction = mouse.mAction;
            gui.mX = mouse.mX;
            gui.mY = mouse.mY;
            gui.mButtons = mouse.mButtons;
        }
        (void)mGuiSystem->OnInputEvent(gui);
    }
}

bool CGameApp::OnKeyboardEvent(const vyn::input::TKeyboardEvent& event)
{
    // The debug keys act only on events marked for them.
    if ((event.mFlags & 1u) == 0) return false;
    const unsigned int key = static_cast<unsigned int>(event.mKey);
    const unsigned int what = static_cast<unsigned int>(event.mEvent);
    if (key == kKeyToggleGfxDebug && what == 2) {
        bool enabled = false;
        if (app_detail::FindGfxDebugModule(mModuleManager, enabled)) {
            // The module pushes the resolution on entering and pops it on
            // leaving.
            app_detail::EnableGfxDebugModule(mModuleManager, !enabled);
        }
        // The engine sees the key as well.
        return false;
    }
    if (!GetScheduler().IsInitialized()) return false;
    if (key == kKeyTogglePause && what == 1) {
        GetScheduler().SetTimePaused(!GetScheduler().IsTimePaused());
        return true;
    }
    if (key == kKeyStep && what == 1) {
        if (!GetScheduler().IsTimePaused()) return false;
        GetScheduler().UpdateFixedStep(kStepMs);
        return true;
    }
    return false;
}

} // namespace qor
