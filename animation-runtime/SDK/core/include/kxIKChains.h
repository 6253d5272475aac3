// Whether an IK chain fits a rig, and the joints it names once resolved.
// A chain is stored per animation set and names joints of that set's rig;
// the solves walk parent links from these joints, so a chain that does not
// fit (an index past the rig, a root that is joint 0 or not above the end,
// a foot whose joints are not parent by parent) would send them past the
// rig or round a loop. The network's locate pass calls ikChainFitsRig for
// each chain and rig and refuses what fails; the tasks resolve again at run
// time and pass the pose through when a chain does not fit the active rig.
#pragma once

#include <cstdint>

namespace KX {

class AnimRigDef;
struct AttribData;
struct AttribDataTwoBoneIKSetup;
struct AttribDataTwoBoneIKChain;
struct AttribDataHeadLookChain;
struct AttribDataGunAimIKChain;
struct AttribDataLockFootSetup;
struct AttribDataLockFootChain;

// The parent stored for joint j, or 0x0FFFFFFF for j past the rig (or a rig
// without a hierarchy).
uint32_t ikParentOf(const AnimRigDef* rig, uint32_t joint);
// Joints of the rig; 0 without a rig or hierarchy.
uint32_t ikJointCount(const AnimRigDef* rig);

// Joints from end up to root, both included (1 when equal); 0 when root is
// not end or one of its ancestors, or either is past the rig.
uint32_t countIKChainJoints(const AnimRigDef* rig, uint32_t endJointIndex, uint32_t rootJointIndex);
// The same count for the gun-aim spine.
uint32_t countGAIKChainJoints(const AnimRigDef* rig, uint32_t endJointIndex, uint32_t rootJointIndex);

struct TTwoBoneIKJoints {
    uint32_t m_root, m_mid, m_end;
};
// With a simple hierarchy mid and root are the end's parent and
// grandparent; otherwise the chain's, each a proper ancestor of the next.
// The root must lie below joint 0. False when the chain does not fit.
[[nodiscard]] bool resolveTwoBoneIKChain(const AnimRigDef* rig, const AttribDataTwoBoneIKSetup& setup,
                                         const AttribDataTwoBoneIKChain& chain, TTwoBoneIKJoints& joints);

struct THeadLookJoints {
    uint32_t m_root, m_end, m_count;
};
// The root lies below joint 0 and is the end or an ancestor of it.
[[nodiscard]] bool resolveHeadLookChain(const AnimRigDef* rig, const AttribDataHeadLookChain& chain,
                                        THeadLookJoints& joints);

// The spine as a head-look chain; the gun joint none (0 or top bit set) or
// a joint below 0; the primary arm, and the secondary when used, a hand
// with a parent and a grandparent below joint 0.
[[nodiscard]] bool gunAimIKChainFitsRig(const AnimRigDef* rig, const AttribDataGunAimIKChain& chain);
// The end joint of an arm has a parent and a grandparent (the arm's root)
// below joint 0.
[[nodiscard]] bool armFitsRig(const AnimRigDef* rig, uint32_t endJointIndex);

struct TLockFootJoints {
    uint32_t m_hip, m_knee, m_ankle, m_ball, m_toe;
};
// Hip, knee, ankle, then the ball with useBallJoint and the toe with the toe
// correction, each the parent of the next, the hip below joint 0. With a
// simple hierarchy the leg is derived from the ankle (or the ball).
[[nodiscard]] bool resolveLockFootChain(const AnimRigDef* rig, const AttribDataLockFootSetup& setup,
                                        const AttribDataLockFootChain& chain, TLockFootJoints& joints);

// The check of the locate pass: chain is an IK chain attribute (two-bone,
// head look, gun aim, foot lock) and setup the node's set-up where the
// chain needs one (two-bone, foot lock). False when the chain is of another
// type, the set-up it needs is missing, or it does not fit the rig.
[[nodiscard]] bool ikChainFitsRig(const AttribData* setup, const AttribData* chain, const AnimRigDef* rig);

} // namespace KX
