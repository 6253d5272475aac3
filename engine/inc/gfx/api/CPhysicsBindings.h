#pragma once
// The physics side of a scene object: a physics world, the group of
// entities loaded from the object's resource, and bindings that pair one
// entity (a geom, a rigid body or a particle system) with one frame. Each
// render update copies frame poses into the entities (G2P), may step the
// world, and copies the entities' poses back onto the frames (P2G).

#include <vector>

#include "dtl/refcount.h"
#include "gfx/api/gfxHandle.h"
#include "numeric/posquat.h"
#include "phy/world/CGeom.h"
#include "phy/systems/CPSHandle.h"
#include "phy/systems/CRS.h"
#include "phy/systems/Group.h"
#include "res/CResRef.h"

namespace qor {
class gfxScnFrame;
}

namespace qor::gfx {

class CScnFrame;

class CPhysicsBindings : public dtl::CRefCount {
public:
    // Bind flags: the entity kinds bound, and the lists a binding goes on.
    enum EBindFlags : int {
        eBindGeoms = 0x1,
        eBindRigids = 0x2,
        eBindCPS = 0x4,
        eBindP2G = 0x10000,
        eBindG2P = 0x20000,
    };

    class IBinding {
    public:
        explicit IBinding(CScnFrame* frame) : mFrame(frame) {}
        virtual ~IBinding() = default;
        IBinding(const IBinding&) = delete;
        IBinding& operator=(const IBinding&) = delete;
        virtual void SyncG2P() { UpdateG2P(); }
        virtual void SyncP2G() { UpdateP2G(); }
        virtual void UpdateG2P() = 0;
        virtual void UpdateP2G() = 0;
        virtual phyEntity GetEntity() const = 0;

        dtl::CRefPtr<CScnFrame> mFrame;
    };

    // Points at its owner without holding it: the owner holds the bindings,
    // and a hold back would make a cycle that keeps both alive for ever. The
    // owner calls Detach when it lets go of them, so a handle that outlives
    // the owner finds no owner rather than a freed one.
    explicit CPhysicsBindings(CScnFrame* owner);
    ~CPhysicsBindings() override;
    CPhysicsBindings(const CPhysicsBindings&) = delete;
    CPhysicsBindings& operator=(const CPhysicsBindings&) = delete;
    void Detach() { mOwner = nullptr; }

    // Loads the group named after the owner from the resource's "Scene";
    // the number of its entities, or 0 (the previous group kept) without a
    // "Scene" or a world. A group loaded before is destroyed.
    int Load(const res::CResRef& resource, int kinds);
    // Binds every name of "Scene"/"phy2gfx_bindings" that names both an
    // entity of the group and a frame below the owner; the count made.
    int Bind(int flags);
    bool BindEntity(const phyEntity& entity, CScnFrame* frame, int flags);
    bool BindExt(const phyEntity& entity, CScnFrame* frame, int flags) { return BindEntity(entity, frame, flags); }
    bool BindGeom(const phyEntity& entity, CScnFrame* frame, int flags);
    bool BindRigid(const phyEntity& entity, CScnFrame* frame, int flags);
    // Refused (false) when none of the system's bones has a frame below
    // the bound frame: its root pose hangs on the first bone frame.
    bool BindCPS(const phyEntity& entity, CScnFrame* frame, int flags);

    // Frames' poses to their bodies; the bodies' poses back to the frames.
    void UpdateG2P();
    void UpdateP2G();
    // Steps the world by the size of the elapsed seconds.
    void UpdatePhysics(float seconds);
    // Puts every G2P binding at its frame's pose and reads it back; runs
    // even while stopped.
    void Sync();
    void DrawDebug() const;
    phyEntity FindBinding(const phyGroup::TName&) const { return phyEntity(); }
    void Unbind(int, bool) {}

    CScnFrame* GetOwner() const { return mOwner; }
    bool GetAutoUpdatePhysics() const { return mAutoUpdate; }
    void SetAutoUpdatePhysics(bool on) { mAutoUpdate = on; }
    bool IsRunning() const { return mRunning; }
    void SetRunning(bool on) { mRunning = on; }
    const phyUniverse& GetUniverse() const { return mUniverse; }
    const phyGroup& GetPhyGroup() const { return mGroup; }
    void SetUniverse(const phyUniverse& universe, bool destroyWithBindings);
    unsigned GetNumBindings() const { return static_cast<unsigned>(mBindings.size()); }
    const IBinding* GetBinding(unsigned i) const { return mBindings[i]; }

private:
    void Add(IBinding* b, int flags);

    CScnFrame* mOwner;
    res::CResRef mResource;
    phyUniverse mUniverse;
    phyGroup mGroup;
    bool mDestroyUniverse = false;
    bool mAutoUpdate = false;
    bool mRunning = true;
    std::vector<IBinding*> mBindings;
    std::vector<IBinding*> mP2G;
    std::vector<IBinding*> mG2P;
};

} // namespace qor::gfx

namespace qor {

class gfxPhysics : public gfxHandle<gfx::CPhysicsBindings> {
public:
    gfxPhysics() = default;
    explicit gfxPhysics(gfx::CPhysicsBindings* bindings) : gfxHandle(bindings) {}
    void SetAutoUpdatePhysics(bool on) const { Get()->SetAutoUpdatePhysics(on); }
    void SetRunning(bool on) const { Get()->SetRunning(on); }
    bool IsRunning() const { return Get()->IsRunning(); }
    phyUniverse GetUniverse() const { return Get()->GetUniverse(); }
    phyGroup GetPhyGroup() const { return Get()->GetPhyGroup(); }
    void SetUniverse(const phyUniverse& universe, bool destroyWithBindings) const
    {
        Get()->SetUniverse(universe, destroyWithBindings);
    }
    int Load(const res::CResRef& resource, int kinds) const { return Get()->Load(resource, kinds); }
    int Bind(int flags) const { return Get()->Bind(flags); }
    bool BindExt(const phyEntity& entity, const gfxScnFrame& frame, int flags) const;
    void Sync() const { Get()->Sync(); }
    void Unbind(int, bool) const {}
};

} // namespace qor
