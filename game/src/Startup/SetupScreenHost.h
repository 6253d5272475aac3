#pragma once
// The set-up screen's view of the running program: the GUI system's
// controls and its 2D GUI's layers, the settings, the game states, the
// sound service, the engine camera and the game module's player, each
// looked up when asked.
#include "game/SetupScreenHost.h"
#include "gfx/gui/gfxGui.h"

namespace qor {
class CGameApp;
class CBrevinarGame;
} // namespace qor

namespace qorhockey {

class CAppSetupScreenHost final : public qor::ISetupScreenHost {
public:
    // Neither is owned; both outlive the customiser's screen.
    CAppSetupScreenHost(qor::CGameApp& app, qor::CBrevinarGame& game) : mApp(app), mGame(game) {}

    [[nodiscard]] qor::gui::CControl* FindControl(const HStrNS& name) const override;
    [[nodiscard]] qor::gui::CSettings* GetSettings() const override;
    [[nodiscard]] HStrNS GetCurrentStateName() const override;
    void PlaySound(const HStrNS& name, float volume) override;
    [[nodiscard]] qor::CHumanEntity* GetPlayer() const override;
    void TakeGuiLayer() override;
    void RaiseGuiLayer() override;
    void LowerGuiLayer(unsigned int places) override;
    [[nodiscard]] unsigned int GetGuiLayerCount() const override;
    [[nodiscard]] qor::gfx::IRootController* GetCameraRootController() const override;
    void SetCameraRootController(qor::gfx::IRootController* controller) override;
    void SetCameraFov(float fov) override;
    void SetCameraView(const qor::GVec3<float>& eye, const qor::GVec3<float>& target,
                       const qor::GVec3<float>& up) override;

private:
    qor::CGameApp& mApp;
    qor::CBrevinarGame& mGame;
    qor::gfxGuiLayer mLayer;
};

} // namespace qorhockey
