// The application's calls into the input module.
#include "AppLinks.h"

#include "gut/app/GameApp.h"
#include "vyn/input/Input.h"
#include "vyn/input/InputDispatcher.h"

namespace qor::app_detail {

namespace {

vyn::input::TInputEventHandler InputHandler(CGameApp* app)
{
    return vyn::input::TInputEventHandler(app, &CGameApp::OnInputEvent);
}

} // namespace

void InitInput(CGameApp* app)
{
    vyn::input::Init(true, true, true);
    // After the devices, so they see each event before the application.
    vyn::input::InputDispatcher::RegisterEventHandler(InputHandler(app));
}

void UnregisterInputHandler(CGameApp* app) { vyn::input::InputDispatcher::UnregisterEventHandler(InputHandler(app)); }

void EndInput() { vyn::input::End(); }

} // namespace qor::app_detail
