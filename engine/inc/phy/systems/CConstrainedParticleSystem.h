#pragma once
// A rope or a piece of cloth: particles joined by distance constraints. A few
// kinematic particles follow a root pose that the caller moves every frame;
// the dynamic ones follow by position-based (Verlet) integration under
// gravity and air drag, are pulled back to their rest distances by iterative
// relaxation and pushed out of the world's geoms that overlap the system. A
// geometry deformer turns the positions into bone poses. The world owns the
// system, steps it with a fixed-step accumulator and tells it which geoms
// overlap it. Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "phy/base/PosQuatPhy.h"
#include "phy/deformers/GeometryDeformers.h"
#include "phy/res/CPSDescriptor.h"
#include "phy/world/CUniverse.h"

namespace qor::phy {

class CConstrainedParticleSystem : public IWorldSystem {
public:
    static constexpr float kDefaultFixedDT = 1.0f / 32.0f;
    static constexpr std::uint32_t kDefaultDrawFlags = 0x61;

    // A system made from a particle-system dictionary and added to the
    // world; null when the descriptor is refused (nothing is added).
    [[nodiscard]] static CConstrainedParticleSystem* Create(CUniverse* universe, const res::CResLock& dict);

    CConstrainedParticleSystem(CUniverse* universe, const res::CResLock& dict);
    ~CConstrainedParticleSystem() override;
    CConstrainedParticleSystem(const CConstrainedParticleSystem&) = delete;
    CConstrainedParticleSystem& operator=(const CConstrainedParticleSystem&) = delete;

    // The entity and the world's system.
    int GetEntityType() const override { return eEntityCPS; }
    phyEntity GetEntityAPI() override { return phyEntity(eEntityCPS, mWeak); }
    std::uint32_t GetUID() const override { return mWeak->mUID; }
    bool IsEnabled() const override { return mEnabled; }
    const TCollidableObjectParams* GetCOP() const override { return &mCOP; }
    TCollidableObjectParams* GetCOP() override { return &mCOP; }
    int GetPriority() const override { return static_cast<int>(mPriority); }
    void Notify_NewExt(TGeomExt* ext) override;
    void Notify_PersistentExt(TGeomExt*) override {}
    void Notify_VanishedExt(TGeomExt* ext) override;
    int GetStructureTimeStamp() const override { return 0; }
    void ComputeBV(col::TSimpleBV3& bv) const override;
    void SetGravity(const GVec3<float>& g) override;
    // The world's step: the fixed-step accumulator.
    void UpdateStep(float dt) override { (void)Advance(dt); }
    void SingleStep() override { UpdateStep(); }
    void SyncMoved(float) override {}
    void DrawDebug(vyn::dbg::IGuiDebugObj* debug) override;

    bool IsValid() const { return mDesc.IsValid(); }
    // Runs fixed steps while more than one step of time is left over (as
    // PlanFixedSteps counts them); returns the time stepped and keeps the
    // rest for the next call.
    float Advance(float dt);
    // One fixed step.
    void UpdateStep();
    void SetRootPQ(const TPosQuatPhy& pose);
    void Reset(const TPosQuatPhy& pose);
    // Bone poses through the deformer; poses[0] holds the root pose on
    // entry. False, writing nothing, when `count` is below GetNumPoses().
    [[nodiscard]] bool UpdateGD(TPosQuatPhy* poses, int count) const;
    // The length of a bone-pose array: one pose per particle.
    int GetNumPoses() const { return mNumParticles; }
    void SetFixedDT(float dt);
    void SetAirDragCoeff(float c);
    void SetEnabled(bool enabled);
    void SetDirtyBV();
    void RecomputeBV();
    void RecomputeBS();
    void UpdateAABB(int i);
    void UpdateBS(int i);
    void UpdateBV(int i)
    {
        UpdateAABB(i);
        UpdateBS(i);
    }
    void BeginCollisionTreatment();
    bool CollideWith(const CGeom* geom);
    void EndCollisionTreatment();
    void CollisionResponse(int n);
    void ResetCollisionData();
    void ConstraintRelaxation(int n);
    void SaveVelocities();
    void RestoreVelocities() { SaveVelocities(); }
    void ResetVelocities();
    void ResetToTargetConfiguration();
    void SetTargetConfiguration(int i, const GVec3<float>& p) { mPosTarget[i] = p; }
    void SetKPToTargetConfiguration();
    void SetToTargetConfiguration(float a);
    bool DetectKPDiscontinuity(float d) const;
    float GetTotalConstraintError() const;
    const GVec3<float>& GetPos_HP(int i) const { return mPosCur[i]; }
    void InitGD();

    void* mUserData = nullptr;
    CCPS_Descriptor mDesc;
    CUniverse* mUniverse;
    bool mEnabled = true;
    std::uint32_t mPriority = 0;
    std::int32_t mNumParticles = 0, mNumKP = 0, mNumDP = 0;
    GVec3<float> mGravity{0, 0, 0};
    float mTotalMass = 0.0f;
    float mAirDragCoeff = 0.0f;
    float mParticleRadius = 0.0f;
    float mFixedDT = kDefaultFixedDT;
    GVec3<float> mGravityDT2{0, 0, 0};
    float mDamping = 1.0f;
    std::int32_t mNumSets = 0;
    std::vector<float> mIntensities;
    std::int32_t mCRIter = 0, mCDIter = 0, mCDMethod = 0;
    bool mJumpDetected = false;
    float mJumpThreshold2 = 0.05f;
    TPosQuatPhy mRootPose{{0, 0, 0}, {0, 0, 0, 1}};
    std::vector<GVec3<float>> mBlock; // the four position arrays
    GVec3<float>* mPosPrev = nullptr;
    GVec3<float>* mPosCur = nullptr;
    GVec3<float>* mPosTarget = nullptr;
    GVec3<float>* mPosInterp = nullptr;
    std::vector<col::TProjectionData> mProjection; // one per dynamic particle with sphere projection
    bool mInCollisionTreatment = false;
    float mTimeRemainder = 0.0f;
    TCollidableObjectParams mCOP;
    GVec3<float> mSphereCenter{0, 0, 0};
    float mSphereRadius = 0.0f, mSphereRadius2 = 0.0f;
    std::vector<CGeom*> mGeoms;
    col::GAABB<3u> mBox{{0, 0, 0}, {0, 0, 0}};
    bool mBVDirty = true;
    std::unique_ptr<IGeometryDeformer> mDeformer;
    GWeakObj<CConstrainedParticleSystem>* mWeak;
    std::uint32_t mDrawDebugFlags = kDefaultDrawFlags;

private:
    void ComputeDamping();
    void RelaxSet(int set);
    bool Project(const CGeom* geom);
    void Notify();
};

} // namespace qor::phy
