#pragma once
// What the engine service uses of the on-screen debug desktop, which is not
// built yet: the desktop made on first use and the destruction of its root
// control. The interface the debug services will fill; the default desktop
// has no controls. Main thread only.
#include "dtl/refcount.h"

namespace qor::vyn::dbg {

class CDebugDesktop : public dtl::CRefCount {
public:
    // Forgets itself as the desktop of the program.
    ~CDebugDesktop() override;
    bool mRootDestroyed = false;
};

} // namespace qor::vyn::dbg

namespace qor {

class vynDebugDesktop {
public:
    vynDebugDesktop() = default;
    explicit vynDebugDesktop(vyn::dbg::CDebugDesktop* desktop) : mDesktop(desktop) {}
    bool IsEmpty() const { return !mDesktop; }
    // Destroys the desktop's root control; nothing on an empty handle.
    void Destroy() const
    {
        if (mDesktop) mDesktop->mRootDestroyed = true;
    }
    vyn::dbg::CDebugDesktop* Get() const { return mDesktop.get(); }
    void Release() { mDesktop.reset(); }

private:
    dtl::CRefPtr<vyn::dbg::CDebugDesktop> mDesktop;
};

// The on-screen debug desktop, made on first use; empty when memory runs out.
// It lives while a handle holds it: once the last handle is gone, the next
// call makes a new one.
vynDebugDesktop vynGetDebugDesktop();

} // namespace qor
