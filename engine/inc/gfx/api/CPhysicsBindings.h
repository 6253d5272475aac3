#pragma once
// Seam: the bindings between physics bodies and the frames of one object.
// The physics dynamics fill them in; the system creates no physics world, so
// until then a binding set copies nothing and steps nothing.

#include "dtl/refcount.h"
#include "gfx/api/gfxHandle.h"

namespace qor::gfx {

class CScnFrame;

class CPhysicsBindings : public dtl::CRefCount {
public:
    // Points at its owner without holding it: the owner holds the bindings,
    // and a hold back would make a cycle that keeps both alive for ever. The
    // owner calls Detach when it lets go of them, so a handle that outlives
    // the owner finds no owner rather than a freed one.
    explicit CPhysicsBindings(CScnFrame* owner);
    ~CPhysicsBindings() override;
    void Detach() { mOwner = nullptr; }

    // Frames' poses to their bodies; the bodies' poses back to the frames.
    virtual void UpdateG2P() {}
    virtual void UpdateP2G() {}
    // Steps the attached physics universe by seconds.
    virtual void UpdatePhysics(float seconds) { (void)seconds; }

    CScnFrame* GetOwner() const { return mOwner; }
    bool GetAutoUpdatePhysics() const { return mAutoUpdate; }
    void SetAutoUpdatePhysics(bool on) { mAutoUpdate = on; }
    bool IsRunning() const { return mRunning; }

private:
    CScnFrame* mOwner;
    bool mAutoUpdate = false;
    bool mRunning = true;
};

} // namespace qor::gfx

namespace qor {

class gfxPhysics : public gfxHandle<gfx::CPhysicsBindings> {
public:
    gfxPhysics() = default;
    explicit gfxPhysics(gfx::CPhysicsBindings* bindings) : gfxHandle(bindings) {}
    void SetAutoUpdatePhysics(bool on)
    {
        if (mObject)
            mObject->SetAutoUpdatePhysics(on);
    }
};

} // namespace qor
