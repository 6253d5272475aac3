#pragma once
// Root motion: character animations carry the motion of the character's
// root in the "Positions", "Rotations" and "Scales" channels of their
// "Character" head node. The root-motion player samples those channels at a
// player's clock, expresses them relative to a reference frame, and hands
// out the motion since the last synchronisation, alone or blended into a
// transform that other animations produced.
//
//   TTransform step = root.Synchronize(state);  // motion since last call
//
// The state passed is always a player's state: its clock, its animation
// (whose codec manager has the root providers) and its head. The providers
// must be playing (CCodecMgr::OnTransformAdd) to have frames to read.
// Main thread only.

#include <cstdint>

#include "anm/api/anmHeadChunk.h"
#include "dtl/refcount.h"
#include "numeric/quaternion.h"
#include "numeric/vector.h"

namespace qor::anm {

class CAnimState;
class CModuleParts;

struct TTransform {
    GVec3<float> mPosition{0.0f, 0.0f, 0.0f};
    numeric::TQuaternion<float> mRotation{0.0f, 0.0f, 0.0f, 1.0f};
    GVec3<float> mScale{1.0f, 1.0f, 1.0f};

    static const TTransform& Identity();
};

// A rotation as three rows and a translation.
struct TRootFrame {
    float mRot[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    GVec3<float> mPos{0.0f, 0.0f, 0.0f};
};

// Hamilton product a (x) b.
numeric::TQuaternion<float> QuatMul(const numeric::TQuaternion<float>& a, const numeric::TQuaternion<float>& b);
// The rotation matrix of a unit quaternion, row by row.
void QuatToMatrix(const numeric::TQuaternion<float>& q, float out[9]);

class CRootPlayerBase : public dtl::CRefCount {
public:
    // A player of no module: destroyed in place.
    CRootPlayerBase() = default;
    // A player of the module of `parts` (Create), whose pool takes it back;
    // its owner holds the parts while it lives.
    explicit CRootPlayerBase(CModuleParts& parts) : mParts(&parts) {}
    ~CRootPlayerBase() override = default;
    // Destroys it and returns it to the root base players pool.
    void DeleteMe() override;

    // A player from the pool of the module of `parts`; null without one.
    [[nodiscard]] static CRootPlayerBase* Create(CModuleParts& parts);
    static void Destroy(CRootPlayerBase* player);

    // Finds the root channels in the head of the state's animation; true
    // when all three exist.
    [[nodiscard]] bool UpdateBinding(const CAnimState& state);
    // Root motion at the state's frame relative to the reference; the
    // stored output when the binding is invalid or the frame is unchanged.
    const TTransform& GetOutput(const CAnimState& state);
    // The motion since the reference, then a new reference at the current
    // frame (a looping clock resting at its end wraps first).
    TTransform Synchronize(CAnimState& state);
    // `t` with the motion blended in at `weight` (0 or less: t; 1 or more:
    // the motion). Only position and rotation blend; scale stays t's.
    TTransform BlendOutput(const CAnimState& state, TTransform t, float weight);
    // The blend (weight clamped to 0..1), then a new reference.
    TTransform Synchronize(CAnimState& state, TTransform t, float weight);

    const TTransform& GetStoredOutput() const { return mOutput; }

private:
    // Root position, rotation and scale at frame f; false when a provider
    // has no frame to give.
    [[nodiscard]] bool Sample(const CAnimState& state, float f, GVec3<float>& p, numeric::TQuaternion<float>& q,
                              GVec3<float>& s) const;
    void ResetReference(CAnimState& state);

    float mLastFrame = -1.0f;
    TTransform mOutput;
    numeric::TQuaternion<float> mRefRotation{0.0f, 0.0f, 0.0f, 1.0f};
    TRootFrame mRef;
    anmHeadChunk mHead;
    bool mValid = false;
    CModuleParts* mParts = nullptr;
    std::uint32_t mPositions = 0;
    std::uint32_t mRotations = 0;
    std::uint32_t mScales = 0;
};

} // namespace qor::anm
