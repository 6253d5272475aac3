#pragma once
// The controller that animates a scene object's hierarchy: the layer list
// (gfx/api/animation) and the character state machines implement it.
//
// A controller is reference counted and registered with at most one object
// at a time; the object that holds it does the registering
// (CScnObj::SetAnimController). The object's scene update calls Update when
// at least 1 ms passed, its render update UpdateForRender when more than 0;
// the root controller, when there is one, runs after it in both passes.

#include "dtl/refcount.h"
#include "dtl/type_id.h"
#include "numeric/matrix.h"

namespace qor::gfx {

class CScnObj;

class IAnimController : public dtl::CRefCount {
public:
    ~IAnimController() override = default;
    // Binds to the object's hierarchy; null lets go.
    virtual void RegisterObj(CScnObj* object) = 0;
    // Logic and render steps, in milliseconds; the render step is the logic
    // step unless a controller has a cheaper one.
    virtual void Update(int ms) = 0;
    virtual void UpdateForRender(int ms) { Update(ms); }
    virtual void ShowDbgInfo() {}
    // The id of the controller's class (its dtl::TypeId, also answered by
    // the class's static GetClassType): handles and objects tell the
    // implementations apart by it.
    virtual dtl::TTypeId GetType() const = 0;
    // The object registered with, or null.
    virtual CScnObj* GetObj() const = 0;
    // The root motion of the last time step: rotation rows with the
    // translation in the fourth column, in the frame of the current root
    // pose (new pose = pose * displacement). Identity means no motion.
    virtual void GetRootDisplacement(GMat3x4<float>& out) const = 0;
};

} // namespace qor::gfx
