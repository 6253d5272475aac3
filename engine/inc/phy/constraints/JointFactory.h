#pragma once
// The 36 joint classes: a position part and a rotation part composed over
// the joint base. Each solver phase runs the base's frame recomputation and
// elastic terms, then the position part, then the rotation part, skipping a
// broken half; the factory makes the class a type pair selects.

#include <cstdint>

#include "phy/constraints/JointParts.h"

namespace qor::phy {

template <class Pos, class Rot> class GPosRotJoint final : public CJoint {
public:
    GPosRotJoint() : mPos(*this), mRot(*this) {}

    void PreSolveVel() override
    {
        if (!HasBodies()) return;
        const std::uint32_t broken = mBrokenMask;
        const bool p = (broken & eDOFPos) != 0;
        const bool r = (broken & eDOFRot) != 0;
        if (p && r) return;
        RecomputeGlobalPQ();
        if (!p) ApplyJointLinearElasticityAndDamping();
        if (!r) ApplyJointAngularElasticityAndDamping();
        if (!p) mPos.PreSolveVel();
        if (!r) mRot.PreSolveVel();
    }
    void SolveVel() override
    {
        if (!HasBodies()) return;
        if (!(mBrokenMask & eDOFPos)) mPos.SolveVel();
        // A break the position part just recorded stops the rotation too.
        if (!(mBrokenMask & eDOFRot)) mRot.SolveVel();
    }
    void SolvePos() override
    {
        if (!HasBodies()) return;
        if (!(mBrokenMask & eDOFPos)) mPos.SolvePos();
        if (!(mBrokenMask & eDOFRot)) mRot.SolvePos();
    }
    std::uint32_t GetDOF() const override { return mPos.GetDOF() | mRot.GetDOF(); }
    unsigned GetNumDOF() const override { return mPos.GetNumDOF() + mRot.GetNumDOF(); }
    void SetPosLimits(std::uint32_t axes, float min, float max) override { mPos.SetLimits(axes, min, max); }
    void SetRotLimits(std::uint32_t axes, float min, float max) override { mRot.SetLimits(axes, min, max); }
    // The parts export nothing of their own; of their syncs only the cone
    // swing's exchanges a value.
    void Sync(CPropTable& table) override
    {
        CJoint::Sync(table);
        SyncPart(mPos, table);
        SyncPart(mRot, table);
    }

    Pos mPos;
    Rot mRot;
};

class CJointFactory {
public:
    // A new joint of the class the pair selects (position 0 to 2, rotation
    // 0 to 11), without bodies; null for any other pair.
    [[nodiscard]] static CJoint* Create(std::uint32_t pos, std::uint32_t rot);
    static void Destroy(CJoint* joint);
};

} // namespace qor::phy
