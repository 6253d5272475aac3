#pragma once
// The root controller that moves a frame towards a target position and
// rotation over a given number of milliseconds, or towards a look-at pose.
// Each update covers the fraction ms / time-left of the remaining way, so
// the position arrives at constant speed exactly when its time runs out;
// once a time is 0 every update sets that target outright, holding the
// frame there.
//
//   interp->SetPos(target, 200);   // four updates of 50 ms: equal steps
//   frame->SetRootController(interp);

#include "gfx/api/IRootController.h"
#include "gfx/api/TransformMath.h"
#include "gfx/api/gfxHandle.h"

namespace qor {

class CRootInterpolator : public gfx::IRootController {
public:
    static dtl::TTypeId GetClassType() { return dtl::TypeId<CRootInterpolator>(); }

    // Holds the frame where it is: its global pose becomes the target.
    void RegisterFrame(gfx::CScnFrame* frame) override;
    void Update(int ms) override;
    dtl::TTypeId GetType() const override { return GetClassType(); }
    gfx::CScnFrame* GetFrame() override { return mFrame; }

    void SetPos(const gfx::TVec3f& position, int ms);
    void SetRot(const gfx::TQuatf& rotation, int ms);
    void SetPosRot(const gfx::TVec3f& position, const gfx::TQuatf& rotation, int ms);
    // Targets the pose at `eye` looking at `target` along its local -Z, with
    // Y as close to `up` as that allows. Without a direction (eye at the
    // target, or up along the view) the rotation target stays as it was.
    void SetToLookAt(const gfx::TVec3f& eye, const gfx::TVec3f& target, const gfx::TVec3f& up, int ms);

    const gfx::TVec3f& GetPos() const { return mPos; }
    const gfx::TQuatf& GetRot() const { return mRot; }
    int GetPosTime() const { return mPosTime; }
    int GetRotTime() const { return mRotTime; }

private:
    gfx::TVec3f mPos{0.0f, 0.0f, 0.0f};
    gfx::TQuatf mRot = gfx::kIdentityQuat;
    int mPosTime = 0;
    int mRotTime = 0;
    gfx::CScnFrame* mFrame = nullptr;
};

// Handle on a root interpolator; made from another kind of root controller
// it stays empty. An empty handle ignores settings and answers (0, 0, 0)
// and identity; its GetPosRot writes nothing.
class gutRootInterp : public gfxHandle<gfx::IRootController> {
public:
    gutRootInterp() = default;
    explicit gutRootInterp(CRootInterpolator* interp) : gfxHandle(interp) {}
    explicit gutRootInterp(gfx::IRootController* controller);

    // A new, unreferenced interpolator; null without memory.
    [[nodiscard]] static CRootInterpolator* CreateRootController();
    gfx::IRootController* GetRootController() const { return mObject; }

    void SetPos(const gfx::TVec3f& position, int ms);
    void SetRot(const gfx::TQuatf& rotation, int ms);
    void SetPosRot(const gfx::TVec3f& position, const gfx::TQuatf& rotation, int ms);
    void SetToLookAt(const gfx::TVec3f& eye, const gfx::TVec3f& target, const gfx::TVec3f& up, int ms);
    gfx::TVec3f GetPos() const;
    gfx::TQuatf GetRot() const;
    void GetPosRot(gfx::TVec3f& position, gfx::TQuatf& rotation) const;

private:
    CRootInterpolator* Interp() const { return static_cast<CRootInterpolator*>(mObject); }
};

} // namespace qor
