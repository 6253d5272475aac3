#pragma once
// The handle on a constrained particle system and its two typed views. A
// handle shares the system's weak-reference block: once the system is
// destroyed every handle answers IsOk false, and every call on such a handle
// does nothing and answers a zero value. Main thread only.

#include <cstdint>

#include "numeric/fixedpoint.h"
#include "numeric/posquat.h"
#include "phy/systems/CConstrainedParticleSystem.h"
#include "phy/world/CGeom.h"

namespace qor {

class CPropTable;

class phyCPS {
public:
    using TFix = numeric::TFixedPoint<15u, int>;
    using HStrNS = phy::CCPS_Descriptor::HStrNS;

    phyCPS() = default;
    explicit phyCPS(phy::GWeakObj<phy::CConstrainedParticleSystem>* block) : mBlock(block) {}

    bool IsOk() const { return mBlock && mBlock->mObject; }
    phy::CConstrainedParticleSystem* Get() const { return mBlock ? mBlock->mObject : nullptr; }
    phy::GWeakObj<phy::CConstrainedParticleSystem>* GetBlock() const { return mBlock.get(); }
    // Removes the system from its world and destroys it; true when it did.
    // The handle is empty afterwards.
    bool Destroy();
    // The world's next particle system (enabled ones, then disabled).
    phyCPS Next() const;

    float UpdateStep(float dt) const;
    void SingleStep() const;
    void SetRootPQ(const GPosQuat<float>& pose) const;
    void SetRootPQ(const GPosQuat<TFix>& pose) const;
    void Reset(const GPosQuat<float>& pose) const;
    void Reset(const GPosQuat<TFix>& pose) const;
    // Bone poses: poses[0] holds the root pose on entry; `count` is the
    // caller's array length, at least GetNumPoses(), else nothing is written
    // and the answer is false.
    [[nodiscard]] bool UpdateGD(GPosQuat<float>* poses, int count) const;
    [[nodiscard]] bool UpdateGD(GPosQuat<TFix>* poses, int count) const;
    int GetNumPoses() const { return IsOk() ? Get()->GetNumPoses() : 0; }

    int GetNumParticles() const { return IsOk() ? Get()->mNumParticles : 0; }
    int GetNumKP() const { return IsOk() ? Get()->mNumKP : 0; }
    int GetNumBones() const { return IsOk() ? Get()->mDesc.mNumBones : 0; }
    HStrNS GetBoneName(int i) const { return IsOk() ? Get()->mDesc.GetBoneName(i) : HStrNS(); }
    // Particle positions; the origin for an index outside the particles.
    GVec3<float> GetPos(int i) const;
    GVec3<float> GetPosKP(int i) const { return GetPos(i); }
    GVec3<float> GetPos_HP(int i) const { return GetPos(i); }
    // The target of particle i (applied by the system's target moves).
    void SetPosKP(int i, const GVec3<float>& p) const;
    float GetTotalMass() const { return IsOk() ? Get()->mTotalMass : 0.0f; }
    void SetTotalMass(float m) const;
    float GetAirDragCoeff() const { return IsOk() ? Get()->mAirDragCoeff : 0.0f; }
    void SetAirDragCoeff(float c) const;
    float GetParticleRadius() const { return IsOk() ? Get()->mParticleRadius : 0.0f; }
    void SetParticleRadius(float r) const;
    bool IsEnabled() const { return IsOk() && Get()->IsEnabled(); }
    void SetEnabled(bool e) const;
    void SetPriority(unsigned p) const;
    phyCOP GetCOP() const { return phyCOP(IsOk() ? Get()->GetCOP() : nullptr); }
    void SetUserData(void* data) const;
    void* GetUserData() const { return IsOk() ? Get()->mUserData : nullptr; }
    float GetTotalConstraintError() const { return IsOk() ? Get()->GetTotalConstraintError() : 0.0f; }
    void BeginCollisionTreatment() const;
    void EndCollisionTreatment() const;
    // Pushes the particles out of one geom; inside an open treatment the
    // push waits for EndCollisionTreatment, so several geoms average.
    bool CollideWith(const phyGeom& geom) const;
    void DrawDebug() const;
    void DrawDebug(std::uint32_t flags) const;
    void SetDrawDebugFlags(std::uint32_t flags) const;
    void SyncMoved(float) const {}
    bool ExportTweaks(CPropTable&) const { return true; }
    bool SyncTweaks(CPropTable&) const { return true; }

private:
    dtl::CRefPtr<phy::GWeakObj<phy::CConstrainedParticleSystem>> mBlock;
};

// The intensity sets of a rope (stretch 0, bend 1) or of a cloth (stretch 0,
// shear 1, bend 2). A view is empty for a system of another topology; a set
// the resource does not have reads 0 and is never written.
class phyCPSView {
public:
    bool IsOk() const { return mCPS.IsOk(); }
    const phyCPS& GetCPS() const { return mCPS; }

protected:
    phyCPSView(const phyCPS& cps, int topology);
    float GetIntensity(int set) const;
    void SetIntensity(int set, float v) const;

private:
    phyCPS mCPS;
};

class phyRope : public phyCPSView {
public:
    explicit phyRope(const phyCPS& cps) : phyCPSView(cps, phy::eTopologyCurve) {}
    float GetStretch() const { return GetIntensity(0); }
    void SetStretch(float v) const { SetIntensity(0, v); }
    float GetBend() const { return GetIntensity(1); }
    void SetBend(float v) const { SetIntensity(1, v); }
};

class phyCloth : public phyCPSView {
public:
    explicit phyCloth(const phyCPS& cps) : phyCPSView(cps, phy::eTopologySurface) {}
    float GetStretch() const { return GetIntensity(0); }
    void SetStretch(float v) const { SetIntensity(0, v); }
    float GetShear() const { return GetIntensity(1); }
    void SetShear(float v) const { SetIntensity(1, v); }
    float GetBend() const { return GetIntensity(2); }
    void SetBend(float v) const { SetIntensity(2, v); }
};

} // namespace qor
