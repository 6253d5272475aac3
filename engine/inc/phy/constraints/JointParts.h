#pragma once
// The position and rotation parts a joint is composed of. Each part offers
// its DOF mask and count, SetLimits, PreSolveVel, SolveVel and SolvePos;
// what a part has nothing to do for is an empty inline call. Parts are not
// virtual: the joint class calls them directly.

#include <cstdint>

#include "phy/constraints/Joint.h"

namespace qor::phy {

// Nothing to constrain.
struct TNoJointOps {
    static constexpr std::uint32_t GetDOF() { return 0; }
    static constexpr unsigned GetNumDOF() { return 0; }
    void SetLimits(std::uint32_t, float, float) {}
    void PreSolveVel() {}
    void SolveVel() {}
    void SolvePos() {}
};

class CBasePosJointImp {
public:
    explicit CBasePosJointImp(CJoint& joint) : mJoint(&joint) {}
    CJoint* mJoint;
};

class CFreePosJointImp : public TNoJointOps {
public:
    explicit CFreePosJointImp(CJoint&) {}
};

// Frame 2's origin held on frame 1's origin.
class CLockPosJointImp : public CBasePosJointImp {
public:
    using CBasePosJointImp::CBasePosJointImp;
    static constexpr std::uint32_t GetDOF() { return eDOFPos; }
    static constexpr unsigned GetNumDOF() { return 3; }
    void SetLimits(std::uint32_t, float, float) {}
    void PreSolveVel();
    void SolveVel();
    void SolvePos();

    jnt::TMat33 mInvK;
    float mError[3] = {0, 0, 0};
};

// Per-axis limits and motors over the handled axes, as rows rebuilt every
// step; shared by the position and the rotation kinds.
class CFullAxesJointImp {
public:
    CFullAxesJointImp(CJoint& joint, bool rotation);
    std::uint32_t GetDOF() const { return mDOF; }
    unsigned GetNumDOF() const { return mNumAxes; }
    void SetLimits(std::uint32_t axes, float min, float max);
    std::uint32_t SetDOF(std::uint32_t first, std::uint32_t second);
    void PreSolveVel();
    void SolveVel();

    CJoint* mJoint;
    bool mRotation;
    std::uint32_t mDOF;
    std::uint16_t mAxisList[3] = {0, 1, 2};
    std::uint16_t mNumAxes = 3;
    std::uint16_t mRowAxis[3] = {0, 0, 0};
    std::uint16_t mNumRows = 0;
    float mMin[3] = {0, 0, 0};
    float mMax[3] = {0, 0, 0};
    float mImpulseMin[3] = {0, 0, 0};
    float mImpulseMax[3] = {0, 0, 0};
    jnt::V3 mRows[3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    jnt::TMat33 mInvK;
    float mError[3] = {0, 0, 0};

protected:
    // The measured value along each joint axis: relative position or the
    // components of the relative rotation vector.
    void Measure(float rel[3]) const;
    // Adds the row of axis a when it is at or beyond a limit, or motorised
    // (only when `motors`).
    void AddRowIfNeeded(unsigned a, const float rel[3], bool motors);
};

class CFullPosJointImp : public CFullAxesJointImp {
public:
    explicit CFullPosJointImp(CJoint& joint) : CFullAxesJointImp(joint, false) {}
    void SolvePos();
};

class CFreeRotJointImp : public TNoJointOps {
public:
    explicit CFreeRotJointImp(CJoint&) {}
};

class CLockRotJointImp {
public:
    explicit CLockRotJointImp(CJoint& joint) : mJoint(&joint) {}
    static constexpr std::uint32_t GetDOF() { return eDOFRot; }
    static constexpr unsigned GetNumDOF() { return 3; }
    void SetLimits(std::uint32_t, float, float) {}
    void PreSolveVel();
    void SolveVel();
    void SolvePos();

    CJoint* mJoint;
    jnt::TMat33 mInvK;
    float mError[3] = {0, 0, 0};
};

class CFullRotJointImp : public CFullAxesJointImp {
public:
    explicit CFullRotJointImp(CJoint& joint) : CFullAxesJointImp(joint, true) {}
    // Violated limits are pulled back by the velocity bias alone.
    void SolvePos() {}
};

// Base of the swing parts: the axes of frame 2 and the alignment s that
// carries frame 1's X onto frame 2's X.
class CBaseSwingJointImp {
public:
    explicit CBaseSwingJointImp(CJoint& joint) : mJoint(&joint) {}
    void RecomputeAlignTwist();

    CJoint* mJoint;
    jnt::V3 mAxes2[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    jnt::Q mAlign{0, 0, 0, 1};
};

class CFreeSwingJointImp : public CBaseSwingJointImp {
public:
    using CBaseSwingJointImp::CBaseSwingJointImp;
    static constexpr std::uint32_t GetDOF() { return 0; }
    static constexpr unsigned GetNumDOF() { return 0; }
    void SetLimits(std::uint32_t, float, float) {}
    // The twist part needs a current alignment.
    void PreSolveVel() { RecomputeAlignTwist(); }
    void SolveVel() {}
    void SolvePos() {}
};

class CLockSwingJointImp : public CBaseSwingJointImp {
public:
    using CBaseSwingJointImp::CBaseSwingJointImp;
    static constexpr std::uint32_t GetDOF() { return eDOFRotY | eDOFRotZ; }
    static constexpr unsigned GetNumDOF() { return 2; }
    void SetLimits(std::uint32_t, float, float) {}
    void PreSolveVel();
    void SolveVel();
    void SolvePos();

    jnt::TMat33 mInvK;
    float mError[2] = {0, 0};
};

class CConeSwingJointImp : public CBaseSwingJointImp {
public:
    using CBaseSwingJointImp::CBaseSwingJointImp;
    static constexpr std::uint32_t GetDOF() { return eDOFRotY | eDOFRotZ; }
    static constexpr unsigned GetNumDOF() { return 1; }
    // Bit 17 or 18: the cone angle is `min`; 0 means no cone.
    void SetLimits(std::uint32_t axes, float min, float max);
    void PreSolveVel();
    void SolveVel();
    void SolvePos() {}
    // "LimitRotCone": the cone angle, when the program put the key there.
    void Sync(CPropTable& table);

    float mConeAngle = 0.5235988f;
    bool mActive = false;
    float mImpulseMin = 0.0f;
    float mImpulseMax = 0.0f;
    jnt::V3 mAxis{0, 0, 0};
    float mInvK = 0.0f;
    float mError = 0.0f;
};

class CFreeTwistJointImp : public TNoJointOps {
public:
    CFreeTwistJointImp(CJoint&, CBaseSwingJointImp* swing) : mSwing(swing) {}
    CBaseSwingJointImp* mSwing;
};

// The signed angle about frame 2's X by which the swung frame 1 is turned
// relative to frame 2, and the twist rotation itself.
float MeasureTwist(const CJoint& joint, const CBaseSwingJointImp& swing, jnt::Q* twist = nullptr);

class CLockTwistJointImp {
public:
    CLockTwistJointImp(CJoint& joint, CBaseSwingJointImp* swing) : mJoint(&joint), mSwing(swing) {}
    static constexpr std::uint32_t GetDOF() { return eDOFRotX; }
    static constexpr unsigned GetNumDOF() { return 1; }
    void SetLimits(std::uint32_t, float, float) {}
    void PreSolveVel();
    void SolveVel();
    void SolvePos();

    CJoint* mJoint;
    CBaseSwingJointImp* mSwing;
    float mInvK = 0.0f;
    float mError = 0.0f;
};

class CLimitTwistJointImp {
public:
    CLimitTwistJointImp(CJoint& joint, CBaseSwingJointImp* swing) : mJoint(&joint), mSwing(swing) {}
    static constexpr std::uint32_t GetDOF() { return eDOFRotX; }
    static constexpr unsigned GetNumDOF() { return 1; }
    void SetLimits(std::uint32_t axes, float min, float max);
    void PreSolveVel();
    void SolveVel();
    void SolvePos() {}

    CJoint* mJoint;
    CBaseSwingJointImp* mSwing;
    float mMin = 0.0f;
    float mMax = 0.0f;
    bool mActive = false;
    float mImpulseMin = 0.0f;
    float mImpulseMax = 0.0f;
    float mInvK = 0.0f;
    float mError = 0.0f;
};

// A part's share of a joint's settings sync; most parts have none.
template <class Part> void SyncPart(Part& part, CPropTable& table)
{
    if constexpr (requires { part.Sync(table); }) part.Sync(table);
}

// A rotation part made of a swing part and a twist part; the swing part runs
// first in every phase.
template <class Swing, class Twist> class GSwingTwistJointImp {
public:
    explicit GSwingTwistJointImp(CJoint& joint) : mSwingPart(joint), mTwistPart(joint, &mSwingPart) {}
    GSwingTwistJointImp(const GSwingTwistJointImp&) = delete;
    GSwingTwistJointImp& operator=(const GSwingTwistJointImp&) = delete;
    std::uint32_t GetDOF() const { return mSwingPart.GetDOF() | mTwistPart.GetDOF(); }
    unsigned GetNumDOF() const { return mSwingPart.GetNumDOF() + mTwistPart.GetNumDOF(); }
    void SetLimits(std::uint32_t axes, float min, float max)
    {
        mSwingPart.SetLimits(axes, min, max);
        mTwistPart.SetLimits(axes, min, max);
    }
    void PreSolveVel()
    {
        mSwingPart.PreSolveVel();
        mTwistPart.PreSolveVel();
    }
    void SolveVel()
    {
        mSwingPart.SolveVel();
        mTwistPart.SolveVel();
    }
    void SolvePos()
    {
        mSwingPart.SolvePos();
        mTwistPart.SolvePos();
    }
    void Sync(CPropTable& table)
    {
        SyncPart(mSwingPart, table);
        SyncPart(mTwistPart, table);
    }

    Swing mSwingPart;
    Twist mTwistPart;
};

} // namespace qor::phy
