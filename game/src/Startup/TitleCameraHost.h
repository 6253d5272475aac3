#pragma once
// The title's camera move's view of the engine camera: where it is meant to
// be, a look-at placement (held by the camera's root interpolator when it
// has one, which would otherwise pull it back), the rink camera's lens, and
// whether the graphics debug module has it.
#include "game/TitleCamera.h"

namespace qor {
class CGameApp;
}

namespace qorhockey {

class CEngineTitleCameraHost final : public qor::ITitleCameraHost {
public:
    // Not owned; outlives the module.
    explicit CEngineTitleCameraHost(qor::CGameApp& app) : mApp(app) {}

    [[nodiscard]] bool GetCameraPose(qor::GVec3<float>& pos, qor::TQuatF& rot) const override;
    [[nodiscard]] bool IsCameraClaimed() const override;
    void PlaceCamera(const qor::GVec3<float>& eye, const qor::GVec3<float>& target,
                     const qor::GVec3<float>& up) override;
    void RestoreLens() override;

private:
    qor::CGameApp& mApp;
};

} // namespace qorhockey
