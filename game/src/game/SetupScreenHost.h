#pragma once
// What the customiser's team and player set-up screen reaches of the game:
// the controls of the open layouts by name, the settings, the game-state
// machine's current state, the sound service, the player skater it shows,
// the screen's GUI layer and the engine camera. The start-up hands the
// customiser one over the application; tests hand a fake that records the
// camera and layer calls. Like the menus, the screen looks controls up on
// every update and never keeps one.
#include "numeric/vector.h"
#include "vyn/strings/HashString.h"

namespace qor::gui {
class CControl;
class CSettings;
} // namespace qor::gui

namespace qor::gfx {
class IRootController;
}

namespace qor {

class CHumanEntity;

class ISetupScreenHost {
public:
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

    virtual ~ISetupScreenHost() = default;

    // The first control of that name in the open layouts; null: none.
    [[nodiscard]] virtual gui::CControl* FindControl(const HStrNS& name) const = 0;
    // The settings store; null when the game has none.
    [[nodiscard]] virtual gui::CSettings* GetSettings() const = 0;
    // The game-state machine's current state; the empty name without one.
    [[nodiscard]] virtual HStrNS GetCurrentStateName() const = 0;
    // Nothing without a sound service.
    virtual void PlaySound(const HStrNS& name, float volume) = 0;
    // The game module's player skater; null while there is none.
    [[nodiscard]] virtual CHumanEntity* GetPlayer() const = 0;

    // The screen's GUI layer: TakeGuiLayer makes it the layer at index 0 of
    // the 2D GUI; the others move it (nothing without one).
    virtual void TakeGuiLayer() = 0;
    virtual void RaiseGuiLayer() = 0;
    virtual void LowerGuiLayer(unsigned int places) = 0;
    [[nodiscard]] virtual unsigned int GetGuiLayerCount() const = 0;

    // The engine camera (each does nothing, or answers null, without one).
    [[nodiscard]] virtual gfx::IRootController* GetCameraRootController() const = 0;
    virtual void SetCameraRootController(gfx::IRootController* controller) = 0;
    virtual void SetCameraFov(float fov) = 0;
    // Places the camera at `eye` looking at `target`, `up` upwards.
    virtual void SetCameraView(const GVec3<float>& eye, const GVec3<float>& target, const GVec3<float>& up) = 0;
};

} // namespace qor
