/*
 * Serves the set-up screen by fetching the GUI system, services or engine from the application on
 * each call, so the only thing kept between calls is the layer handle. When what a call needs is
 * absent, lookups give null, zero or a default name, and commands do nothing. The layer methods
 * depend on order: TakeGuiLayer has to store a layer before RaiseGuiLayer or LowerGuiLayer can
 * move it.
 */
#include "Startup/SetupScreenHost.h"

#include "game/BrevinarGame.h"
#include "game/entities/Player.h"
#include "gui/base/GuiSystem.h"
#include "gut/anm/CRootInterpolator.h"
#include "gut/app/Engine.h"
#include "gut/app/GameApp.h"
#include "gut/app/services/GameStates.h"
#include "gut/app/services/ProviderServices.h"
#include "sound/SoundManager.h"

namespace qorhockey {

namespace {

// Callers must test the result for null, which also covers an application without a GUI system.
qor::gfxGui* Gui(qor::CGameApp& app)
{
    qor::gui::CGuiSystem* system = app.GetGuiSystem();
    return system ? system->GetGfxGui() : nullptr;
}

} // namespace

qor::gui::CControl* CAppSetupScreenHost::FindControl(const HStrNS& name) const
{
    qor::gui::CGuiSystem* gui = mApp.GetGuiSystem();
    return gui ? gui->FindControl(name) : nullptr;
}

qor::gui::CSettings* CAppSetupScreenHost::GetSettings() const { return mApp.GetService<qor::CSettings>(); }

qor::ISetupScreenHost::HStrNS CAppSetupScreenHost::GetCurrentStateName() const
{
    const auto* states = mApp.GetService<qor::CGameStates>();
    return states ? states->GetCurrentStateName() : HStrNS();
}

void CAppSetupScreenHost::PlaySound(const HStrNS& name, float volume)
{
    if (auto* sound = mApp.GetService<qor::CSoundManager>()) sound->PlaySound(name, volume);
}

qor::CHumanEntity* CAppSetupScreenHost::GetPlayer() const
{
    // The screen shows the player before any wave dressed him (once).
    mGame.DressPlayer();
    return mGame.GetPlayer();
}

void CAppSetupScreenHost::TakeGuiLayer()
{
    qor::gfxGui* gui = Gui(mApp);
    // The handle is overwritten even without a GUI, so a layer from an earlier call is not kept.
    // Index 0 is looked up at this moment; later moves follow the stored layer, not whichever
    // layer is then at index 0.
    mLayer = gui ? gui->GetLayerByIdx(0) : qor::gfxGuiLayer();
}

void CAppSetupScreenHost::RaiseGuiLayer()
{
    if (qor::gfxGui* gui = Gui(mApp); gui && mLayer.IsOk()) (void)gui->SendToTop(mLayer);
}

void CAppSetupScreenHost::LowerGuiLayer(unsigned int places)
{
    qor::gfxGui* gui = Gui(mApp);
    if (!gui || !mLayer.IsOk()) return;
    // Goes down one place per pass and stops at the first refusal, so a count that is too large is
    // harmless: with places 5 and a third MoveDown that fails, the layer has moved two places.
    for (unsigned int i = 0; i < places; ++i)
        if (!gui->MoveDown(mLayer)) break;
}

unsigned int CAppSetupScreenHost::GetGuiLayerCount() const
{
    qor::gfxGui* gui = Gui(mApp);
    return gui ? gui->GetNumLayers() : 0u;
}

qor::gfx::IRootController* CAppSetupScreenHost::GetCameraRootController() const
{
    qor::CEngine* engine = mApp.GetEngine();
    return engine ? engine->GetCamera().GetRootController() : nullptr;
}

void CAppSetupScreenHost::SetCameraRootController(qor::gfx::IRootController* controller)
{
    if (qor::CEngine* engine = mApp.GetEngine()) engine->GetCamera().SetRootController(controller);
}

void CAppSetupScreenHost::SetCameraFov(float fov)
{
    if (qor::CEngine* engine = mApp.GetEngine()) engine->GetCamera().SetFOV(fov, true);
}

void CAppSetupScreenHost::SetCameraView(const qor::GVec3<float>& eye, const qor::GVec3<float>& target,
                                        const qor::GVec3<float>& up)
{
    qor::CEngine* engine = mApp.GetEngine();
    if (!engine || !engine->GetCamera().IsOk()) return;
    // The pose a look-at interpolator reaches, set on the frame at once.
    qor::CRootInterpolator pose;
    // The interpolator is a local that only turns eye, target and up into a position and a
    // rotation. It is never attached to the camera, so a root controller set through
    // SetCameraRootController stays in place.
    pose.SetToLookAt(eye, target, up, 0);
    engine->GetCamera().GetFrame().SetPosRot(pose.GetPos(), pose.GetRot());
}

} // namespace qorhockey
