#pragma once
// The title's slow camera move ("TitleCamera"): while the front end's
// screens show the arena, the camera "TitleCamera" of "cameras.config" (a
// slow swing round the rink's centre that starts from the rink camera's
// own view) moves the engine camera, one step per update.
//
// Other screens move the same camera: the set-up screen turns the player
// before it, the debug cameras fly it. The move gives way to them: an
// update that finds the camera where this module did not leave it, or
// claimed by the debug module, lets it be until the module is entered
// again, and entering again takes it back from the start of the swing.
// Entered again with the camera where it left it, the swing goes on where
// it stopped. Either way the first update of a visit gives the camera the
// rink camera's lens again, which the set-up screen narrows.
#include "game/BrevinarCameraManager.h"
#include "gut/app/GameModule.h"
#include "numeric/vector.h"

namespace qor::res {
class CResManager;
}

namespace qor {

// What the move reaches of the engine camera. The start-up hands the module
// one over the engine; tests hand a recording one.
class ITitleCameraHost {
public:
    virtual ~ITitleCameraHost() = default;
    // Where the camera is meant to be: the target of the root interpolator
    // that holds it when it has one (another mover may aim it there), else
    // its frame's placement; false without a camera.
    [[nodiscard]] virtual bool GetCameraPose(GVec3<float>& pos, TQuatF& rot) const = 0;
    // Whether another part of the program has the camera while it runs (the
    // graphics debug module, whose cameras fly it).
    [[nodiscard]] virtual bool IsCameraClaimed() const = 0;
    // Places the camera at `eye` looking at `target`, `up` upwards, at once
    // (nothing without a camera).
    virtual void PlaceCamera(const GVec3<float>& eye, const GVec3<float>& target, const GVec3<float>& up) = 0;
    // Gives the camera the rink camera's lens again.
    virtual void RestoreLens() = 0;
};

class CTitleCamera final : public CGameModule<CTitleCamera> {
public:
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;
    static constexpr const char* kModuleName = "TitleCamera";
    static constexpr const char* kCameraName = "TitleCamera";
    // How far the camera may be found from where it was left and still be
    // taken for left alone (metres, and the quaternions' dot product).
    static constexpr float kPosTolerance = 1e-3f;
    static constexpr float kRotTolerance = 1e-6f;

    // Neither is owned; both outlive the module. The cameras are read from
    // `resources` at the first entry (none, or none of that name: the
    // module moves nothing, and says so once).
    CTitleCamera(res::CResManager* resources, ITitleCameraHost* host);

    void OnEnter() override;
    void OnLeave() override {}
    void Update(const TStepRecord& step) override;
    bool OnKeyboardEvent(const vyn::input::TKeyboardEvent&) override { return false; }
    bool OnMouseEvent(const vyn::input::TMouseEvent&) override { return false; }
    bool OnAccelerometerEvent(const vyn::input::TAccelerometerEvent&) override { return false; }
    HStrNS GetName() const override { return HStrNS(kModuleName); }

    // Whether the move holds the camera (it placed it last and nobody moved
    // it since).
    [[nodiscard]] bool HoldsCamera() const { return mHolding; }

private:
    [[nodiscard]] bool FindCamera();
    [[nodiscard]] bool LeftAlone() const;
    void Step(unsigned int ms);

    res::CResManager* mResources;
    ITitleCameraHost* mHost;
    CBrevinarCameraManager mCameras{nullptr};
    CBrevinarCamera* mCamera = nullptr;
    bool mLoadTried = false;
    bool mTakePending = false;
    bool mEntered = false;
    bool mHolding = false;
    GVec3<float> mEye{0.0f, 0.0f, 0.0f}, mLookAt{0.0f, 0.0f, 0.0f}, mUp{0.0f, 0.0f, 1.0f};
    GVec3<float> mLeftPos{0.0f, 0.0f, 0.0f};
    TQuatF mLeftRot{0.0f, 0.0f, 0.0f, 1.0f};
};

} // namespace qor
