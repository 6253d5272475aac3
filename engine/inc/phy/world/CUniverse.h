#pragma once
// The physics world: owns its geoms and systems, keeps one broad phase over
// them and turns the overlapping pairs into per-pair extension records that
// the systems are told about (new, persistent, vanished), steps everything,
// and lists its ground meshes for the ground and boundary queries.
// Main thread only.

#include <cstdint>
#include <vector>

#include "numeric/vector.h"
#include "phy/base/DynamicIterablePool.h"
#include "phy/base/Entity.h"
#include "phy/col/SimpleBV.h"
#include "phy/world/CGeom.h"

namespace qor::phy {

namespace bp {
class IBroadPhase;
template <unsigned, unsigned, unsigned, unsigned> class GPersistentPairsHashTable;
using TPairTable = GPersistentPairsHashTable<8u, 2u, 2u, 10u>;
} // namespace bp

class ISystem;
class CPhysics;

// What a world owns without knowing it (the groups that name its entities):
// destroyed with the world, after the world's entities.
class IWorldOwned {
public:
    virtual ~IWorldOwned() = default;
};

// One pair of a geom with a system, as the system hears of it.
struct TGeomExt {
    // In a vanished notice the geom may already be destroyed: compare it,
    // never reach through it.
    CGeom* mGeom = nullptr;
    ISystem* mOwner = nullptr;
    TGeomExt* mNext = nullptr;
    std::int32_t mStamp = 0; // the source system's structure stamp (system pairs)
    float mStepValue = 0.0f; // the owner's; back to 0 after every step
    std::int32_t mValue = 0; // the owner's
    std::int32_t mProxySlot = -1;
};

// What the world needs of a rigid or particle system beyond its notices.
class IWorldSystem : public ISystem {
public:
    virtual void ComputeBV(col::TSimpleBV3& out) const = 0;
    virtual void SetGravity(const GVec3<float>& g) = 0;
    virtual void UpdateStep(float dt) = 0;
    // Told, before the world pairs systems with geoms, the time the coming
    // UpdateStep(dt) hands over: a system whose volume follows its motion
    // reaches as far as the frame's steps may take it.
    virtual void BeginFrame(float /*dt*/) {}
    virtual void SingleStep() = 0;
    virtual void SyncMoved(float dt) = 0;
    // The geoms of its rigid bodies, which meet other systems.
    virtual unsigned GetNumRigidGeoms() const { return 0; }
    virtual CGeom* GetRigidGeom(unsigned) const { return nullptr; }
    virtual void DrawDebug(vyn::dbg::IGuiDebugObj*) {}

    bool mDirtyBV = true;
    std::uintptr_t mWorldProxy = 0;
};

class CUniverse : public IGeomHost {
public:
    struct TParams {
        std::uint32_t mCapacity0 = 100;
        std::uint32_t mCapacity1 = 100;
        std::uint32_t mPairCapacity = 100;
        std::int32_t mBroadPhase = 0; // 0 brute force, 1 spatial hash, 2 sweep and prune, 3 volume tree
        GVec3<float> mHashExtent{100, 100, 100};
        GVec3<float> mHashSize{1, 1, 1};
        GVec3<float> mHashFactor{1, 1, 1};
    };
    static constexpr unsigned kMaxDirtyNotices = 50;

    // False for a broad-phase type outside 0 to 3: no world is made.
    static bool IsValidParams(const TParams& p) { return p.mBroadPhase >= 0 && p.mBroadPhase <= 3; }

    // A world of the module `physics`, which outlives it: its pairs are
    // tested through the module's pair table, its meshes come from the
    // module's shape manager and its materials from the module's materials.
    CUniverse(CPhysics& physics, const TParams& params);
    ~CUniverse() override;
    CUniverse(const CUniverse&) = delete;
    CUniverse& operator=(const CUniverse&) = delete;

    int GetEntityType() const override { return eEntityUniverse; }
    phyEntity GetEntityAPI() override { return phyEntity(eEntityUniverse, mWeak); }
    std::uint32_t GetUID() const override { return mWeak->mUID; }
    bool IsEnabled() const override { return true; }

    void AddEntity(IEntity* e) override;
    void RemoveEntity(IEntity* e) override;
    void NotifyEntityDirtyBV(const IEntity* e) override;

    // Factories: each geom is made, placed and added; the world owns it.
    CGeom* CreateGeomSphere(float radius, const TPosQuatPhy& pose, const TPosQuatPhy& s2p, int flags);
    CGeom* CreateGeomCapsule(float radius, float height, const TPosQuatPhy& pose, const TPosQuatPhy& s2p, int flags);
    CGeom* CreateGeomBox(const GVec3<float>& halfSizes, const TPosQuatPhy& pose, const TPosQuatPhy& s2p, int flags);
    CGeom* CreateGeomPlane(const GVec3<float>& point, const GVec3<float>& normal, bool halfSpace);
    // Shared meshes of the shape manager; null for an id it does not know.
    CGeom* CreateGeomCTM(CShapeManager* shapes, TShapeId id, const TPosQuatPhy& pose, const TPosQuatPhy& s2p,
                         int flags);
    CGeom* CreateGeomGTM(CShapeManager* shapes, TShapeId id);
    // Takes a system the caller made; the world owns it from now on.
    void AdoptSystem(IWorldSystem* system);

    void UpdateStep(float dt);
    void SingleStep();
    // By mDrawDebugFlags: 0x1 geoms, 0x4 rigid systems, 0x2 particle
    // systems, 0x8 the world's volume (rebuilt first), 0x10 the broad phase.
    void DrawDebug(vyn::dbg::IGuiDebugObj* debug);
    void SyncMoved(float dt);
    void SyncMovedGeom(float dt);
    void MSBP_Update();
    void UpdateProxiesBP();
    void SetGravity(const GVec3<float>& g, bool apply);
    void SetScales(float a, float b, float time) { mScales = {a, b, time}; }
    void ComputeBV(col::TSimpleBV3& out);

    CGeom* GetFirstGeom() const;
    CGeom* GetNextGeom(const CGeom* g) const;
    const std::vector<CGeomGroundTriMesh*>& GetGroundGeoms() const { return mGroundGeoms; }
    // The module this world was made from.
    CPhysics& GetPhysics() const { return *mPhysics; }

    GWeakObj<CUniverse>* mWeak;
    void* mUserData = nullptr;
    std::uint32_t mDrawDebugFlags = 0;
    std::uint32_t mCapacity0, mCapacity1;
    GVec3<float> mScales{1, 1, 1};
    GVec3<float> mGravity{0, 0, -9.8f};
    std::vector<CGeom*> mDynamicGeoms, mStaticGeoms, mDisabledGeoms;
    std::vector<IWorldSystem*> mCRSs, mDisabledCRSs, mCPSs, mDisabledCPSs;
    std::vector<CGeomGroundTriMesh*> mGroundGeoms;
    std::vector<IWorldOwned*> mGroups; // destroyed with the world, after its entities
    bp::IBroadPhase* mBP = nullptr;
    bp::TPairTable* mPairs = nullptr;
    GDynamicIterablePool<TGeomExt, 5u> mExtPool;
    col::TSimpleBV3 mBV;
    bool mBVDirty = true;
    unsigned mBVNotices = 0;
    col::TSimpleBV3 mStaticBV;
    bool mStaticBVDirty = true;
    std::uint32_t mNumGeoms = 0, mNumDynamicGeoms = 0, mNumStaticGeoms = 0, mNumBoundaryGeoms = 0,
                  mNumDisabledGeoms = 0, mNumCRS = 0, mNumCPS = 0;

private:
    CPhysics* mPhysics;
    CGeom* Place(CGeom* g, const TPosQuatPhy& pose, int flags);
    TGeomExt* NewExt(CGeom* geom, ISystem* owner, std::int32_t stamp);
    void FreeChain(TGeomExt* chain);
    TGeomExt* ProcessPairNew(ICollidableEntity* a, ICollidableEntity* b);
    TGeomExt* ProcessPairPersistent(ICollidableEntity* a, ICollidableEntity* b, TGeomExt* chain);
    void ProcessPairVanished(ICollidableEntity* a, bool aliveA, ICollidableEntity* b, bool aliveB, TGeomExt* chain);
    void AddProxy(IEntity* e, const col::TSimpleBV3& bv, int flags, std::uintptr_t& slot);
};

} // namespace qor::phy

namespace qor {

class CPropTable;
class phyCPS;
class phyQueryIntersectionResults;
class phyCRS;
class phyGroup;
namespace res {
class CResRef;
class CResLock;
} // namespace res
namespace phy {
struct TCRSParams;
}

// Counted handle on a world's block.
class phyUniverse {
public:
    using TParams = phy::CUniverse::TParams;
    phyUniverse() = default;
    explicit phyUniverse(phy::GWeakObj<phy::CUniverse>* block) : mBlock(block) {}

    bool IsOk() const { return mBlock && mBlock->mObject; }
    phy::CUniverse* Get() const { return mBlock ? mBlock->mObject : nullptr; }
    // Destroys the world and all it owns, taking it off its module's list of
    // live worlds; true when it was destroyed.
    bool Destroy();
    void UpdateStep(float dt) const
    {
        if (IsOk()) Get()->UpdateStep(dt);
    }
    void SingleStep() const
    {
        if (IsOk()) Get()->SingleStep();
    }
    phyGeom GeomHandle(phy::CGeom* g) const { return g ? phyGeom(g->mWeak) : phyGeom(); }

    // Factories: an empty handle from an expired world or a refused shape.
    // The mesh ones use the shape manager of the module the world was made
    // from (none before that module starts or after it ends); from a
    // resource they register it first (an unknown or non-binary resource
    // makes no geom).
    phyGeomSphere CreateGeomSphere(float radius, const GPosQuat<float>& pose, const GPosQuat<float>& s2p,
                                   int flags) const;
    phyGeomCapsule CreateGeomCapsule(float radius, float height, const GPosQuat<float>& pose,
                                     const GPosQuat<float>& s2p, int flags) const;
    phyGeomBox CreateGeomBox(const GVec3<float>& halfSizes, const GPosQuat<float>& pose, const GPosQuat<float>& s2p,
                             int flags) const;
    phyGeomPlane CreateGeomPlane(const GVec3<float>& point, const GVec3<float>& normal, bool halfSpace) const;
    phyGeomConvexTriMesh CreateGeomConvexTriMesh(phy::TShapeId id, const GPosQuat<float>& pose,
                                                 const GPosQuat<float>& s2p, int flags) const;
    phyGeomConvexTriMesh CreateGeomConvexTriMesh(const res::CResRef& ref, const GPosQuat<float>& pose,
                                                 const GPosQuat<float>& s2p, int flags) const;
    phyGeomGroundTriMesh CreateGeomGroundTriMesh(phy::TShapeId id) const;
    phyGeomGroundTriMesh CreateGeomGroundTriMesh(const res::CResRef& ref) const;
    // A rigid system in this world; empty for an expired world or refused
    // parameters (a broad-phase type outside 0 to 3, a step not in (0, 1]).
    phyCRS CreateCRS(const phy::TCRSParams& params) const;
    // Loads a group resource (load flags: CGroup::ELoadFlags); empty when
    // the resource has no scene. The name is not used.
    phyGroup CreateGroup(const char* name, const res::CResRef& ref, int loadFlags) const;

    // A particle system from the "phyCPS_Descriptor" of a resource's root,
    // or from a particle-system dictionary; an empty handle from an expired
    // world or a refused descriptor.
    phyCPS CreateCPS(const res::CResRef& ref) const;
    phyCPS CreateCPS(const res::CResLock& dict) const;
    // The first enabled particle system (else the first disabled one); continue with phyCPS::Next.
    phyCPS GetFirstCPS() const;

    // Intersection queries: each collects the candidate pairs into the
    // results (walk them with First and Next) and answers how many; 0 for an
    // expired world. dt above 0 tests continuous geoms over that time.
    unsigned QueryIntersectionCCD(const phyQueryIntersectionResults& results, int flags, float dt, float tolerance,
                                  float third) const;
    unsigned QueryIntersection(const phyQueryIntersectionResults& results, int flags) const;
    unsigned QueryGeomIntersectionCCD(const phyQueryIntersectionResults& results, int flags, const phyGeom& geom,
                                      float dt, float tolerance, float third) const;
    unsigned QueryGeomIntersection(const phyQueryIntersectionResults& results, int flags, const phyGeom& geom) const;
    // The four words become the query shape's intersection group, class,
    // class filter and report type.
    unsigned QuerySphereIntersection(const phyQueryIntersectionResults& results, int flags, const GVec3<float>& centre,
                                     float radius, unsigned group, unsigned cls, unsigned filter,
                                     unsigned reportType) const;
    unsigned QueryBoxIntersection(const phyQueryIntersectionResults& results, int flags, const GPosQuat<float>& pose,
                                  const GVec3<float>& halfSizes, unsigned group, unsigned cls, unsigned filter,
                                  unsigned reportType) const;
    unsigned QueryCapsuleIntersection(const phyQueryIntersectionResults& results, int flags,
                                      const GPosQuat<float>& pose, float radius, float length, unsigned group,
                                      unsigned cls, unsigned filter, unsigned reportType) const;

    unsigned GetNumGeomGround() const { return IsOk() ? static_cast<unsigned>(Get()->GetGroundGeoms().size()) : 0u; }
    // Callers keep i below GetNumGeomGround.
    phyGeomGroundTriMesh GetGeomGround(unsigned i) const;
    // Continue with phyGeom::Next.
    phyGeom GetFirstGeom() const { return IsOk() ? GeomHandle(Get()->GetFirstGeom()) : phyGeom(); }

    void SetDrawDebugFlags(std::uint32_t flags) const
    {
        if (IsOk()) Get()->mDrawDebugFlags = flags;
    }
    // Through the first registered debug-draw object; the second form
    // stores the flags first.
    void DrawDebug() const;
    void DrawDebug(std::uint32_t flags) const;
    // Refits the broad phase to its proxies (a grid broad phase only).
    void Optimize(float fraction, int unused) const;
    bool ExportTweaks(CPropTable&) const { return true; }
    bool SyncTweaks(CPropTable&) const { return true; }
    int ExportStats(CPropTable&) const { return 0; }
    int SyncStats(CPropTable&) const { return 0; }

private:
    dtl::CRefPtr<phy::GWeakObj<phy::CUniverse>> mBlock;
};

} // namespace qor
