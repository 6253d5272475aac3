#pragma once
// The title's camera move's view of the engine camera: its frame's pose, a
// look-at placement (held by the camera's root interpolator when it has
// one, which would otherwise pull it back), and the rink camera's lens.
#include "game/TitleCamera.h"

namespace qor {
class CEngine;
}

namespace qorhockey {

class CEngineTitleCameraHost final : public qor::ITitleCameraHost {
public:
    // Not owned; outlives the module.
    explicit CEngineTitleCameraHost(qor::CEngine& engine) : mEngine(engine) {}

    [[nodiscard]] bool GetCameraPose(qor::GVec3<float>& pos, qor::TQuatF& rot) const override;
    void PlaceCamera(const qor::GVec3<float>& eye, const qor::GVec3<float>& target,
                     const qor::GVec3<float>& up) override;
    void RestoreLens() override;

private:
    qor::CEngine& mEngine;
};

} // namespace qorhockey
