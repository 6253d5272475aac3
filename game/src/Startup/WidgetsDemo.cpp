/*
 * Dims one button of the widgets' demo screen once its layout is there. AddWidgetsDemo hands the
 * module to the module manager; each Update then looks the button up by name until it is found,
 * and the done flag, cleared on entering, ends the search for that visit.
 */
#include "Startup/WidgetsDemo.h"

#include "gui/TouchButton.h"
#include "gui/base/GuiSystem.h"
#include "gut/app/GameApp.h"
#include "gut/app/GameModuleManager.h"
#include "sal/app/ShellLog.h"
#include "vyn/mem/memory.h"

namespace qorhockey {

void CWidgetsDemoModule::Update(const qor::TStepRecord&)
{
    if (mDone) return;
    qor::gui::CGuiSystem* gui = mApp.GetGuiSystem();
    // A control of that name that is no touch button also gives null here, so the search goes on
    // in the next step.
    auto* button = gui ? dynamic_cast<qor::gui::CTouchButton*>(gui->FindControl(HStrNS(kDimmedButton))) : nullptr;
    if (!button) return;
    button->SetDimmed(true);
    mDone = true;
}

bool AddWidgetsDemo(qor::CGameApp& app)
{
    qor::CGameModuleManager* modules = app.GetModuleManager();
    if (!modules) {
        qor::sal::app::ShellLog("the widgets' demo screen cannot dim its button: there is no module manager");
        return false;
    }
    if (modules->AddGameModule(qor::vyn::mem::New<CWidgetsDemoModule>(app)) == qor::CGameModuleManager::kInvalidId) {
        qor::sal::app::ShellLog("the widgets' demo screen cannot dim its button: its module could not be made");
        return false;
    }
    return true;
}

} // namespace qorhockey
