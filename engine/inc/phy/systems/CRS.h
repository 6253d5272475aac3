#pragma once
// The constrained rigid system: the rigid-body simulator of a physics world.
// It owns its rigid bodies and their geoms and the contacts collision
// detection makes, keeps its own broad phase over its bodies and the world
// geoms its volume touches, and steps at a fixed step: forces, contacts,
// layers from the ground up, velocity and position solving, continuous
// collision for fast bodies, and freezing of bodies at rest.

#include <cstdint>
#include <vector>

#include "dtl/delegate.h"
#include "dtl/vector.h"
#include "phy/BP/BroadPhase.h"
#include "phy/constraints/Contact.h"
#include "phy/constraints/Rigid.h"
#include "phy/systems/JointHandle.h"
#include "phy/world/CUniverse.h"
#include "phy/world/IntersectionReport.h"

namespace qor {
class phyCRS;
class phyRigid;
} // namespace qor

namespace qor::phy {

struct TCRSParams {
    std::uint32_t mRigidCapacity = 10;
    std::uint32_t mConstraintCapacity = 10;
    std::uint32_t mPairCapacity = 100;
    std::uint32_t mBroadPhase = 0; // 0 brute force, 1 spatial hash, 2 sweep and prune, 3 volume tree
    GVec3<float> mHashExtent{10, 10, 10};
    GVec3<float> mHashSize{1, 1, 1};
    GVec3<float> mHashFactor{1, 1, 1};
    float mFixedStep = 0.015625f;
    bool mContinuous = false;
    std::uint32_t mVelIterations = 10;
    std::uint32_t mVelSubIterations = 3;
    std::uint32_t mPosIterations = 1;

    static bool IsValid(const TCRSParams& p)
    {
        return p.mBroadPhase <= 3 && p.mFixedStep > 0.0f && p.mFixedStep <= 1.0f;
    }
};

struct TContactStatus {
    enum : std::uint32_t { eStarts = 0, ePersists = 1, eEnds = 2 };
    std::uint32_t mStatus = 0;
    float mTimeInContact = 0.0f;
};

struct TContactResponseParams {
    float mRestitution = 0.0f;
    float mDynamicFriction = 0.0f;
    float mStaticFriction = 0.0f;
    GVec3<float> mNormal{0, 0, 1};
};

// Answer bits of the contact-response delegate.
enum EContactResponse : int {
    eResponseNoContact = 0x001,
    eResponseStopFirst = 0x002,
    eResponseStopSecond = 0x004,
    eResponseFirstKinematic = 0x008,
    eResponseSecondKinematic = 0x010,
    eResponseFirstDynamic = 0x020,
    eResponseSecondDynamic = 0x040,
    eResponseOwnMaterial = 0x080,
    eResponseOwnNormal = 0x100,
};

using TContactResponseDelegate =
    dtl::delegate<int(const TContactStatus&, const phyIntersectionReport&, TContactResponseParams&)>;

class CJoint;
class CPairwiseTestDispatcher;

class CConstrainedRigidSystem : public IWorldSystem, public IRigidOwner {
public:
    // One broad-phase pair being tested.
    struct TPairMP {
        CRigid* mA = nullptr;
        CRigid* mRigidB = nullptr;
        CGeom* mGeomB = nullptr;
        CContact* mContact = nullptr;
        col::TPairCache mCache;
        // Continuous collision: every test sets (0, -1); a test that finds
        // the pair meeting inside the step leaves the interval whose maximum
        // is the time of impact, and the geoms' poses at that time.
        col::TIntervalMinMax mInterval{0.0f, -1.0f};
        CGeom* mImpactGeomA = nullptr;
        CGeom* mImpactGeomB = nullptr;
        GMat3x4<float> mImpactS2WA{};
        GMat3x4<float> mImpactS2WB{};
        GVec3<float> mImpactPosA{0, 0, 0};
        GVec3<float> mImpactPosB{0, 0, 0};
        bool HasImpact() const { return mInterval.mMin <= mInterval.mMax; }
    };

    CConstrainedRigidSystem(CUniverse* world, const TCRSParams& params);
    ~CConstrainedRigidSystem() override;
    CConstrainedRigidSystem(const CConstrainedRigidSystem&) = delete;
    CConstrainedRigidSystem& operator=(const CConstrainedRigidSystem&) = delete;

    int GetEntityType() const override { return eEntityCRS; }
    phyEntity GetEntityAPI() override { return phyEntity(eEntityCRS, mWeak); }
    std::uint32_t GetUID() const override { return mWeak->mUID; }
    bool IsEnabled() const override { return mEnabled; }
    const TCollidableObjectParams* GetCOP() const override { return &mCOP; }
    TCollidableObjectParams* GetCOP() override { return &mCOP; }
    int GetPriority() const override { return static_cast<int>(mPriority); }
    void Notify_NewExt(TGeomExt* ext) override;
    void Notify_PersistentExt(TGeomExt* ext) override;
    void Notify_VanishedExt(TGeomExt* ext) override;
    int GetStructureTimeStamp() const override { return static_cast<int>(mStructureStamp); }

    void ComputeBV(col::TSimpleBV3& out) const override;
    void SetGravity(const GVec3<float>& g) override;
    // Runs the whole fixed steps of dt plus the remainder, as
    // PlanFixedSteps counts them, and keeps the rest.
    void UpdateStep(float dt) override;
    void BeginFrame(float dt) override;
    void SingleStep() override;
    void SyncMoved(float dt) override;
    void DrawDebug(vyn::dbg::IGuiDebugObj* debug) override;
    // Lets the broad phase rebuild for the given quality.
    void Optimize(float quality);
    unsigned GetNumRigidGeoms() const override { return static_cast<unsigned>(mRigids.size()); }
    CGeom* GetRigidGeom(unsigned i) const override { return mRigids[i]->mGeom; }

    static CConstrainedRigidSystem* GetImp(const phyCRS& handle);
    // The system a body of a rigid system belongs to.
    static CConstrainedRigidSystem* OwnerOf(const CRigid* r)
    {
        return static_cast<CConstrainedRigidSystem*>(r->mOwner);
    }

    // Bodies. A body from a geom takes a geom the caller made (allocated
    // with the engine allocator); the body owns it from then on.
    CRigid* CreateRigid();
    CRigid* CreateRigidFromGeom(CGeom* geom, const TPosQuatPhy& pose);
    // A body on a convex mesh of the shape manager; null (and the shape
    // untouched) for an unknown, invalid or non-convex mesh.
    CRigid* CreateRigidCTM(CShapeManager* shapes, TShapeId id, const TPosQuatPhy& pose, const TPosQuatPhy& s2p);
    void RemoveRigid(CRigid* r);
    void ClearRigids();
    // A joint of the type pair, linked but without bodies; null for a pair
    // outside the tables. It is not stepped until it has its bodies.
    CJoint* CreateJoint(std::uint32_t posType, std::uint32_t rotType);
    // Disconnects, unlinks and frees the joint.
    void RemoveJoint(CJoint* j);
    void ClearJoints();
    bool HasJoint(const CJoint* j) const;
    void RemoveJointsOf(const CRigid* r);
    const std::vector<CJoint*>& Joints() const { return mJoints; }
    void ClearContacts();
    // Removes the contacts of a rigid body, or of a world geom.
    void RemoveContacts(const CRigid* r, const CGeom* g);
    void MakeKinematic(CRigid* r) override;
    void MakeDynamic(CRigid* r) override;
    void SetEnabled(bool enabled);
    void SetFixedDT(float dt);
    unsigned StepsToFreeze() const override;
    float GetFixedStep() const override { return mFixedStep; }
    TWeakBlock* GetOwnerBlock() const override { return mWeak; }
    void WakeAll();

    // Step loop pieces, in the order of one step. With continuous
    // collision on, a step takes the continuous form: bodies move to their
    // first impact before the solver runs.
    void Step();
    void StepCCD();
    // Position pass, freezing and geom sync closing either form of a step.
    void EndStep();
    void UpdateProxiesBP();
    void DetectCollisions();
    void PropagateAll();
    void SortConstraintsByCGL();
    void PreSolveVelConstraints();
    void SolveVelConstraints_CGL_SI(unsigned iterations, unsigned maxSubIterations, unsigned shockIterations);
    void SolvePosConstraints_CGL(unsigned iterations);
    void PreventTunneling();
    // Exact test of a pair, the manifold from a to b; ta and tb offset the
    // geoms' predicted motion. The continuous test runs when the system has
    // continuous collision and either geom moves continuously.
    bool TestPairR2X(CGeom* a, float ta, CGeom* b, float tb, TPairMP& rec, col::TContactManifold& m);
    bool TestPairR2X_DCD(CGeom* a, float ta, CGeom* b, float tb, TPairMP& rec, col::TContactManifold& m);
    bool TestPairR2X_CCD(CGeom* a, float ta, CGeom* b, float tb, TPairMP& rec, col::TContactManifold& m);
    // Predicted geom poses `dt` ahead; a frozen body's geom predicts no move.
    void PredictGeom(float dt);
    void FreezeResting();
    unsigned ComputeNumCPR() const;
    float ComputeFrozenFraction() const;
    float ComputeMechanicalEnergy() const;

    std::uint32_t LayerCount() const { return mLayerCount; }
    const std::vector<IConstraint*>& SortedConstraints() const { return mSorted; }
    unsigned NumSortedConstraints() const { return mNumSorted; }
    const std::vector<TPairMP*>& Pairs() const { return mPairList; }
    // The system's own broad phase over its bodies and the world geoms it
    // touches; the world's intersection queries search it too.
    bp::IBroadPhase* GetBroadPhase() const { return mBP; }

    CUniverse* mWorld;
    void* mUserData = nullptr;
    bool mEnabled = true;
    std::uint32_t mPriority = 0;
    std::uint32_t mStructureStamp = 0;
    GVec3<float> mGravity{0, 0, -9.8f};
    float mLinearDrag = 0.0f;
    float mAngularDrag = 0.0f;
    int mDefaultMaterial = 0;
    TContactSettings mSettings;
    TJointSettings mJointSettings;
    TContactResponseDelegate mDelegate;
    float mFixedStep;
    bool mFreezing = true;
    bool mPredictGeoms = false;
    float mFreezeThreshold = 0.01f;
    float mTimeToFreeze = 1.0f;
    bool mContinuous;
    // Share of the fixed step the time-of-impact search may leave open.
    float mTOITolerance = 0.1f;
    float mMaxLinSpeedSq = 1000000.0f;
    float mMaxAngSpeedSq;
    float mSimulatedTime = 0.0f;
    float mRemainder = 0.0f;
    // The time the coming frame's steps simulate (0 outside a frame): the
    // volume the world pairs geoms by reaches that far, not one step.
    float mFrameTime = 0.0f;
    std::vector<CRigid*> mRigids;
    std::vector<CContact*> mContacts;
    std::vector<CJoint*> mJoints;
    bool mStructureChanged = true;
    std::uint32_t mLayerCount;
    std::uint32_t mHighestLayer = 0;
    TCollidableObjectParams mCOP;
    GWeakObj<CConstrainedRigidSystem>* mWeak;
    std::uint32_t mDrawDebugFlags = 0x20A;

private:
    // The pair table of the module the world was made from.
    const CPairwiseTestDispatcher& Dispatcher() const;
    // tb: how far into its move a world geom B is (0 for a rigid body B).
    void TestPair(TPairMP& pair, float tb);
    // World geom proxies: their whole volume in the discrete form; in the
    // continuous form the volume swept over this step of their move.
    void RefreshWorldProxies();
    // Continuous form: every world geom's time since the world moved it
    // grows by the step the system has just run.
    void AdvanceWorldGeomTime();
    void EndContact(TPairMP& pair, bool tell);
    CContact* NewContact(CRigid* a, CRigid* rigidB, CGeom* geomB);
    void DeleteContact(CContact* c);
    void FreePair(TPairMP* pair);
    int Consult(const TContactStatus& status, CGeom* a, CGeom* b, const col::TContactManifold* m);

    bp::IBroadPhase* mBP = nullptr;
    bp::TPairTable* mPairs = nullptr;
    std::vector<TPairMP*> mPairList;
    // The world geoms paired with this system, their proxies and pair
    // extensions, index for index.
    std::vector<CGeom*> mWorldGeoms;
    std::vector<bp::TProxyId> mWorldProxies;
    std::vector<TGeomExt*> mWorldExts;
    std::vector<IConstraint*> mSorted;
    // mSorted's contacts where they stand in it (null at a joint), so the
    // solver calls them without a virtual call.
    std::vector<CContact*> mSortedContacts;
    unsigned mNumSorted = 0;
    // The awake contacts' solver rows in solving order, laid out afresh
    // every step.
    std::vector<TContactPointRows> mContactRows;
    std::vector<std::uint32_t> mLayerCounts;
    std::vector<std::size_t> mFreezeScratch;
    std::vector<std::uint32_t> mFreezeRest;
    std::vector<std::uint8_t> mJointedScratch;
    dtl::vector<unsigned short> mImpactFaces;
    TContactResponseParams mResponse;
    phyIntersectionReport mReport;
};

} // namespace qor::phy

namespace qor {

// A handle on a rigid body. Removing the body, clearing its system or
// destroying the system turns every handle on it invalid.
class phyRigid {
public:
    phyRigid() = default;
    explicit phyRigid(phy::GWeakObj<phy::CRigid>* block) : mBlock(block) {}
    bool IsOk() const { return mBlock && mBlock->mObject; }
    phy::CRigid* Get() const { return mBlock ? mBlock->mObject : nullptr; }
    // True when the body was removed.
    bool Destroy();

    // The pivot's pose: the frame the body was placed at.
    GPosQuat<float> GetPQ() const;
    void SetPQ(const GPosQuat<float>& pose) const;
    // Puts the centre of mass at `com`, a frame given relative to the pivot;
    // the pivot stays and the inertia follows.
    void SetCenterOfMassRelativeToPivot(const GPosQuat<float>& com) const;
    GVec3<float> GetVel() const;
    void SetVel(const GVec3<float>& v) const;
    GVec3<float> GetVelRot() const;
    void SetVelRot(const GVec3<float>& w) const;
    float GetMass() const;
    [[nodiscard]] bool SetMass(float mass) const;
    bool IsFrozen() const;
    void Unfreeze() const;
    void SetKinematic(bool kinematic) const;
    bool IsKinematic() const;
    // Continuous collision for this body (its system must have it on).
    void SetContinuous(bool on) const;
    void AddImpulse(const GVec3<float>& impulse, const GVec3<float>& point) const;
    phyGeom GetGeom() const;
    void SetUserData(void* data) const;
    void* GetUserData() const;

private:
    dtl::CRefPtr<phy::GWeakObj<phy::CRigid>> mBlock;
};

class phyCRS {
public:
    using TParams = phy::TCRSParams;
    using TContactStatus = phy::TContactStatus;
    using TContactResponseParams = phy::TContactResponseParams;
    phyCRS() = default;
    explicit phyCRS(phy::GWeakObj<phy::CConstrainedRigidSystem>* block) : mBlock(block) {}
    bool IsOk() const { return mBlock && mBlock->mObject; }
    phy::CConstrainedRigidSystem* Get() const { return mBlock ? mBlock->mObject : nullptr; }
    // Removes the system from its world and destroys it; true when it did.
    bool Destroy();

    void SetSolverIterations(unsigned vel, unsigned velSub, unsigned pos) const;
    void SetPriority(unsigned priority) const;
    unsigned GetPriority() const { return IsOk() ? Get()->mPriority : 0u; }
    // The system's first body, or an empty handle.
    phyRigid GetFirstRigid() const;
    // The next rigid system of the same world, or an empty handle.
    phyCRS Next() const;
    void SetDrawDebugFlags(std::uint32_t flags) const;
    void SetContactResponseDelegate(const phy::TContactResponseDelegate& d) const;
    void SetDefaultMaterial(int material) const;
    void SetFreezingParams(float energy, float time) const;
    void SetAirDragCoeff(float linear, float angular) const;
    void SetGravity(const GVec3<float>& g) const;
    void SetFixedDT(float dt) const;
    void SetEnabled(bool enabled) const;
    bool IsEnabled() const { return IsOk() && Get()->mEnabled; }
    void* GetUserData() const { return IsOk() ? Get()->mUserData : nullptr; }
    void SetUserData(void* data) const;
    unsigned GetNumRigids() const;
    float ComputeFrozenFraction() const;
    float ComputeMechanicalEnergy() const;
    void GetContactStats(unsigned& pairs, unsigned& contacts, unsigned& points) const;
    void SingleStep() const;
    // Runs every whole fixed step the elapsed time holds and keeps the rest.
    void UpdateStep(float dt) const;
    void Clear() const;

    phyRigid CreateRigidBox(const GVec3<float>& halfSizes, const GPosQuat<float>& pose,
                            const GPosQuat<float>& s2p) const;
    phyRigid CreateRigidSphere(float radius, const GPosQuat<float>& pose, const GPosQuat<float>& s2p) const;
    phyRigid CreateRigidCapsule(float radius, float height, const GPosQuat<float>& pose,
                                const GPosQuat<float>& s2p) const;
    // A world geom becomes the body's geom; empty for a geom already on a body.
    phyRigid CreateRigidGeom(const phyGeom& geom) const;
    // Joints of a type pair (phyJoint::EPosJointType, ERotJointType) at a
    // world frame: between a body and the world, a world geom and a body, or
    // two bodies (`first` moves with the joint's frame 1). An empty handle,
    // and no joint, for a pair outside the tables or a body that is missing
    // or not of this system.
    phyJoint CreateJoint(std::uint32_t posType, std::uint32_t rotType, const GPosQuat<float>& frame,
                         const phyRigid& rigid) const;
    phyJoint CreateJoint(std::uint32_t posType, std::uint32_t rotType, const GPosQuat<float>& frame,
                         const phyGeom& geom, const phyRigid& rigid) const;
    phyJoint CreateJoint(std::uint32_t posType, std::uint32_t rotType, const GPosQuat<float>& frame,
                         const phyRigid& first, const phyRigid& second) const;
    // A body on a convex mesh of the shape manager, by its id or from a
    // mesh resource registered on the way; empty for a mesh that is
    // unknown, invalid or not convex.
    phyRigid CreateRigidConvex(phy::TShapeId id, const GPosQuat<float>& pose, const GPosQuat<float>& s2p) const;
    phyRigid CreateRigidConvex(const res::CResRef& mesh, const GPosQuat<float>& pose, const GPosQuat<float>& s2p) const;
    void DrawDebug() const;
    void DrawDebug(std::uint32_t flags) const;
    void Optimize(float quality, int level) const;
    // No tweakable parameters or statistics yet.
    bool ExportTweaks(CPropTable&) const { return true; }
    bool SyncTweaks(CPropTable&) const { return true; }
    int ExportStats(CPropTable&, int) const { return 0; }
    int SyncStats(CPropTable&) const { return 0; }

private:
    dtl::CRefPtr<phy::GWeakObj<phy::CConstrainedRigidSystem>> mBlock;
};

} // namespace qor
