// Definition and state attributes of the IK nodes (head look, gun aim, two-
// bone IK, foot lock) and of the dead blend. Each is a fixed record stored in
// a network definition and located in place; none holds an inner reference
// except the foot-lock state, which embeds a transform attribute at byte 16.
// Locate checks the size and the stored type (and the embedded transform's);
// dislocate has nothing to turn back.
#pragma once

#include "QVVector3.h"
#include "kxAttribDataFixed.h"
#include "kxAttribDataValues.h"

namespace KX {

// The head-look node's set-up, one for all animation sets.
struct alignas(16) AttribDataHeadLookSetup : AttribDataFixed<AttribDataHeadLookSetup, ATTRIB_TYPE_HEAD_LOOK_SETUP> {
    QVP::Vector3 m_pointingVector;    // line of sight in the end joint's frame
    QVP::Vector3 m_endEffectorOffset; // eye position in the end joint's frame
    QVP::Vector3 m_defaultTarget;     // x, y, z, w; w is carried along
    float m_defaultBlendWeight;
    float m_bias;
    uint8_t m_updateTargetByDeltas;
    uint8_t m_pad[7];

    // Zero vectors, blend weight 1, no bias.
    [[nodiscard]] static AttribDataHeadLookSetup* init(QVP::Memory::Resource& r, uint16_t refCount);
};
static_assert(sizeof(AttribDataHeadLookSetup) == 80);

// The head-look chain of one animation set: its end and root joints.
struct alignas(16) AttribDataHeadLookChain : AttribDataFixed<AttribDataHeadLookChain, ATTRIB_TYPE_HEAD_LOOK_CHAIN> {
    uint32_t m_endJointIndex;
    uint32_t m_rootJointIndex;
    uint8_t m_pad[8];

    // Both joints 0xFFFFFFFF.
    [[nodiscard]] static AttribDataHeadLookChain* init(QVP::Memory::Resource& r, uint16_t refCount);
};
static_assert(sizeof(AttribDataHeadLookChain) == 32);

// The gun-aim chain of one animation set.
struct alignas(16) AttribDataGunAimIKChain : AttribDataFixed<AttribDataGunAimIKChain, ATTRIB_TYPE_GUN_AIM_IK_CHAIN> {
    QVP::Vector3 m_gunPivotOffset;
    QVP::Vector3 m_barrelOffset;
    QVP::Vector3 m_pointingVector;
    QVP::Vector3 m_secondaryArmHingeAxis;
    QVP::Vector3 m_primaryArmHingeAxis;
    uint32_t m_gunJointIndex;
    uint32_t m_spineEndJointIndex;
    uint32_t m_spineRootJointIndex;
    uint32_t m_secondaryArmEndJointIndex;
    uint32_t m_primaryArmEndJointIndex;
    float m_bias;
    uint8_t m_flipSecondaryHinge;
    uint8_t m_flipPrimaryHinge;
    uint8_t m_updateTargetByDeltas;
    uint8_t m_useSecondaryArm;
    uint8_t m_pad[4];

    // Every joint 0xFFFFFFFF, everything else 0.
    [[nodiscard]] static AttribDataGunAimIKChain* init(QVP::Memory::Resource& r, uint16_t refCount);
};
static_assert(sizeof(AttribDataGunAimIKChain) == 128);

// The two-bone IK node's set-up.
struct alignas(16) AttribDataTwoBoneIKSetup : AttribDataFixed<AttribDataTwoBoneIKSetup, ATTRIB_TYPE_TWO_BONE_IK_SETUP> {
    QVP::Vector3 m_defaultEffectorTarget;
    QVP::Quat m_defaultTargetOrientation;
    QVP::Vector3 m_midJointRotationAxis;
    QVP::Vector3 m_midJointReferenceAxis;
    uint8_t m_flipMidJointRotationDirection;
    uint8_t m_assumeSimpleHierarchy;
    uint8_t m_keepEndEffOrientation;
    uint8_t m_matchTargetOrientation;
    uint8_t m_globalReferenceAxis;
    uint8_t m_updateTargetByDeltas;
    uint8_t m_reserved0[2];
    float m_defaultSwivelAngle;
    float m_defaultBlendWeight;
    float m_defaultSwivelOrientationWeight;
    uint8_t m_reserved1[12];

    // Identity orientation, zero vectors, a simple hierarchy keeping the end
    // joint's orientation, blend weight 1.
    [[nodiscard]] static AttribDataTwoBoneIKSetup* init(QVP::Memory::Resource& r, uint16_t refCount);
};
static_assert(sizeof(AttribDataTwoBoneIKSetup) == 112);

struct alignas(16) AttribDataTwoBoneIKChain : AttribDataFixed<AttribDataTwoBoneIKChain, ATTRIB_TYPE_TWO_BONE_IK_CHAIN> {
    uint32_t m_endJointIndex;
    uint32_t m_midJointIndex;
    uint32_t m_rootJointIndex;
    uint32_t m_reserved;

    // Every joint 0.
    [[nodiscard]] static AttribDataTwoBoneIKChain* init(QVP::Memory::Resource& r, uint16_t refCount);
};
static_assert(sizeof(AttribDataTwoBoneIKChain) == 32);

// The foot-lock node's set-up.
struct alignas(16) AttribDataLockFootSetup : AttribDataFixed<AttribDataLockFootSetup, ATTRIB_TYPE_LOCK_FOOT_SETUP> {
    QVP::Vector3 m_kneeRotationAxis;
    QVP::Vector3 m_ballRotationAxis;
    float m_catchUpSpeedFactor;
    float m_snapToSourceDistance;
    float m_straightestLegFactor;
    uint32_t m_upAxisFlags; // bit 0 x, bit 1 y, bit 2 z; the lowest set bit counts
    float m_lowerHeightBound;
    float m_toeLowerHeightBound;
    uint8_t m_fixToeGroundPenetration;
    uint8_t m_fixGroundPenetration;
    uint8_t m_reserved0[2];
    float m_kneeAxisScale;
    uint8_t m_useBallJoint;
    uint8_t m_assumeSimpleHierarchy;
    uint8_t m_reserved1[2];
    float m_defaultBlendWeight;
    float m_defaultSwivelOrientationWeight;
    uint8_t m_reserved2[4];

    // Every field 0 (the default control values too: the tools write them).
    [[nodiscard]] static AttribDataLockFootSetup* init(QVP::Memory::Resource& r, uint16_t refCount);
    // False also for a catch-up factor that is negative or not a number: the
    // held foot would run away from the animation instead of catching up.
    [[nodiscard]] static bool locate(AttribData* data, uint32_t size);
};
static_assert(sizeof(AttribDataLockFootSetup) == 96);

struct alignas(16) AttribDataLockFootChain : AttribDataFixed<AttribDataLockFootChain, ATTRIB_TYPE_LOCK_FOOT_CHAIN> {
    uint32_t m_hipIndex;
    uint32_t m_kneeIndex;
    uint32_t m_ankleIndex;
    uint32_t m_ballIndex;
    uint32_t m_toeIndex;
    uint32_t m_footfallEventID;
    uint8_t m_reserved[8];

    // All six words 0xFFFFFFFF.
    [[nodiscard]] static AttribDataLockFootChain* init(QVP::Memory::Resource& r, uint16_t refCount);
};
static_assert(sizeof(AttribDataLockFootChain) == 48);

// The foot-lock node's state from one frame to the next: the trajectory
// accumulated since the lock frame was set (an embedded transform attribute
// with its own header) and the foot's positions in the lock frame.
struct alignas(16) AttribDataLockFootState : AttribDataFixed<AttribDataLockFootState, ATTRIB_TYPE_LOCK_FOOT_STATE> {
    AttribDataTransform m_accumulatedTrajectory;
    QVP::Vector3 m_previousFootPosition;
    QVP::Vector3 m_lockedFootPosition;
    uint8_t m_footFree;
    uint8_t m_inFootfall;
    uint8_t m_footfallStarted;
    uint8_t m_pad[13];

    // Identity trajectory, zero positions, the foot free.
    [[nodiscard]] static AttribDataLockFootState* init(QVP::Memory::Resource& r, uint16_t refCount);
    // Null handle when the allocator has no memory.
    static AttribDataHandle create(QVP::MemoryAllocator* allocator, uint16_t refCount);
    // Everything after the embedded transform's header; both headers stay.
    [[nodiscard]] static bool copy(const AttribData* source, AttribData* dest);
    // False also when the embedded transform is not a transform.
    [[nodiscard]] static bool locate(AttribData* data, uint32_t size);
};
static_assert(sizeof(AttribDataLockFootState) == 112);

// A transition node's dead-blend definition.
struct alignas(16) AttribDataDeadBlendDefDefault
    : AttribDataFixed<AttribDataDeadBlendDefDefault, ATTRIB_TYPE_DEAD_BLEND_DEF_DEFAULT> {
    uint8_t m_computeVelocities;
    uint8_t m_blendAllBonesToPhysics;
    uint8_t m_pad[14];

    // Velocities computed, the physics map's feathering used.
    [[nodiscard]] static AttribDataDeadBlendDefDefault* init(QVP::Memory::Resource& r, uint16_t refCount);
    [[nodiscard]] static AttribDataDeadBlendDefDefault* create(QVP::MemoryAllocator* allocator, uint16_t refCount);
};
static_assert(sizeof(AttribDataDeadBlendDefDefault) == 32);

// A transition's dead-blend state, created at run time.
struct alignas(16) AttribDataDeadBlendStateDefault
    : AttribDataFixed<AttribDataDeadBlendStateDefault, ATTRIB_TYPE_DEAD_BLEND_STATE_DEFAULT> {
    uint32_t m_blendMode;
    float m_duration; // seconds still to run; -1 when unknown
    uint8_t m_blendingToPhysics;
    uint8_t m_blendingFromPhysics;
    uint8_t m_slerpTrajectoryPosition;
    uint8_t m_pad[5];

    // Blend mode 0, no flags; the duration is the creator's to write (0 until then).
    [[nodiscard]] static AttribDataDeadBlendStateDefault* init(QVP::Memory::Resource& r, uint16_t refCount);
    [[nodiscard]] static AttribDataDeadBlendStateDefault* create(QVP::MemoryAllocator* allocator, uint16_t refCount);
};
static_assert(sizeof(AttribDataDeadBlendStateDefault) == 32);

} // namespace KX
