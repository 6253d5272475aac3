#pragma once
// Seam: a controller of a frame's placement (root motion). The character
// animation control provides the implementations; frames that can be driven
// (cameras here) keep one reference on their controller, register themselves
// with it and call Update once per step.
//
// Protocol: RegisterFrame(frame) binds the controller to frame, null lets
// go; GetFrame gives the bound frame or null. Update(ms) places the bound
// frame. GetType identifies the implementation (its dtl::TypeId).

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
