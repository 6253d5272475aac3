#pragma once
// Seam: the controllers that move scene objects from outside the scene graph
// (character state machines, animation layers, root motion) and the user
// data an object's owner attaches. The character animation control fills the
// controllers in; until then the defaults below only remember what they are
// registered with, and their updates move nothing.
//
// A controller is reference counted and registered with at most one object
// (animation controllers) or frame (root controllers) at a time; the object
// that holds it does the registering (CScnObj::SetAnimController,
// SetRootController).

#include "dtl/refcount.h"
#include "dtl/type_id.h"
#include "gfx/api/IRootController.h"
#include "numeric/vector.h"

namespace qor::gfx {

class CScnObj;
class CScnFrame;

// Animates an object's hierarchy.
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

namespace qor {

// Data an object's owner attaches to it. Not reference counted: the object
// calls Release when it lets go of it (a new value, a new Init, End).
class gfxUserData {
public:
    virtual ~gfxUserData() = default;
    virtual void Release() = 0;
};

} // namespace qor
