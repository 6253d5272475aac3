#pragma once
// The root controller that makes a scene object follow the root motion of
// its animation controller: at every update the object's recorded pose is
// advanced by the controller's displacement and written as the object's
// global transform. A pose set from outside (more than 0.001 away in any
// component) is adopted instead of that update's displacement.
//
//   object->SetRootController(gfxRootAnimable::CreateRootController());

#include "gfx/api/IRootController.h"
#include "gfx/api/TransformMath.h"
#include "gfx/api/gfxHandle.h"

namespace qor::gfx {

class CScnObj;

class CRootAnimable : public IRootController {
public:
    static dtl::TTypeId GetClassType() { return dtl::TypeId<CRootAnimable>(); }

    // Takes the frame as a scene object (anything else counts as null) and
    // records its global pose.
    void RegisterFrame(CScnFrame* frame) override;
    void Update(int ms) override;
    dtl::TTypeId GetType() const override { return GetClassType(); }
    CScnFrame* GetFrame() override;
    const CScnFrame* GetFrame() const;

    // Adopts components of the object's pose that moved since the last
    // update into `position` and `rotation`, then records them.
    void Synchronize(TVec3f& position, TQuatf& rotation);

    const TVec3f& GetPos() const { return mPos; }
    const TQuatf& GetRot() const { return mRot; }

private:
    CScnObj* mObj = nullptr;
    TVec3f mPos{0.0f, 0.0f, 0.0f};
    TQuatf mRot = kIdentityQuat;
};

} // namespace qor::gfx

namespace qor {

// Handle on a root animable; made from another kind of root controller it
// stays empty. Queries of an empty handle answer (0, 0, 0) and identity.
class gfxRootAnimable : public gfxHandle<gfx::IRootController> {
public:
    gfxRootAnimable() = default;
    explicit gfxRootAnimable(gfx::IRootController* controller);

    // A new, unreferenced root animable; null without memory.
    [[nodiscard]] static gfx::IRootController* CreateRootController();
    gfx::IRootController* GetRootController() const { return mObject; }

    gfx::TVec3f GetPos() const;
    gfx::TQuatf GetRot() const;
    void GetPosRot(gfx::TVec3f& position, gfx::TQuatf& rotation) const;
};

} // namespace qor
