#pragma once
// The controller of a frame's placement (root motion): the root animable and
// the root interpolator implement it. Scene objects and cameras keep one
// reference on their controller, register their frame with it and call
// Update once per pass, after their animation controller.
//
// Protocol: RegisterFrame(frame) binds the controller to frame, null lets
// go; GetFrame gives the bound frame or null. Update(ms) places the bound
// frame. GetType identifies the implementation: the dtl::TypeId of its class,
// which each class also answers from its static GetClassType.

#include "dtl/refcount.h"
#include "dtl/type_id.h"

namespace qor::gfx {

class CScnFrame;

class IRootController : public dtl::CRefCount {
public:
    ~IRootController() override = default;
    virtual void RegisterFrame(CScnFrame* frame) = 0;
    virtual void Update(int ms) = 0;
    virtual void ShowDbgInfo() {}
    virtual dtl::TTypeId GetType() const = 0;
    virtual CScnFrame* GetFrame() = 0;
};

} // namespace qor::gfx
