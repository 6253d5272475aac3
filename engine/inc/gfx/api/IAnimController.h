#pragma once
// Seam: the controller that animates a scene object's hierarchy (character
// state machines, animation layers). The character animation control fills
// it in; until then the defaults below only remember the object they are
// registered with, and their updates move nothing.
//
// A controller is reference counted and registered with at most one object
// at a time; the object that holds it does the registering
// (CScnObj::SetAnimController).

#include "dtl/refcount.h"
#include "dtl/type_id.h"
#include "numeric/vector.h"

namespace qor::gfx {

class CScnObj;

class IAnimController : public dtl::CRefCount {
public:
    ~IAnimController() override = default;
    // Binds to the object; null unbinds.
    virtual void RegisterObj(CScnObj* object) { mObj = object; }
    // Logic and render steps, in milliseconds.
    virtual void Update(int ms) { (void)ms; }
    virtual void UpdateForRender(int ms) { (void)ms; }
    virtual void ShowDbgInfo() {}
    // The id of the controller's class.
    virtual dtl::TTypeId GetType() const = 0;
    virtual CScnObj* GetObj() const { return mObj; }
    // How far the animated root moved since the last step; nothing moves
    // until the animation control lands.
    virtual GVec3<float> GetRootDisplacement() const { return GVec3<float>{0.f, 0.f, 0.f}; }

private:
    CScnObj* mObj = nullptr;
};

// The default animation controller: a list of animation layers. Seam: it
// holds no layers yet and animates nothing.
class CAnimLayerList : public IAnimController {
public:
    dtl::TTypeId GetType() const override { return dtl::TypeId<CAnimLayerList>(); }
};

} // namespace qor::gfx
