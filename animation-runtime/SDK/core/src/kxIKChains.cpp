/*
 * Checks that the joint indices of an IK setup form usable chains in a rig, by walking from a
 * joint up through its parents. The resolve functions derive or read the joints, test how they are
 * linked, and write their output only on success. A null rig or one without a hierarchy counts as
 * having no joints, so indices fall out of range and the checks fail without touching it.
 */
#include "kxIKChains.h"

#include "kxAttribDataIK.h"
#include "kxRig.h"

namespace KX {

namespace {

// Serves both as a parent index and as a step count meaning no path. Passed back to ikParentOf it
// is out of range again, so chained parent lookups need no test in between.
constexpr uint32_t kOutside = 0x0FFFFFFF;

// Whether joint lies below joint 0: its parent walk reaches 0 within the
// rig's joint count (a loop or a second root never does).
bool belowRoot(const AnimRigDef* rig, uint32_t joint)
{
    const uint32_t n = ikJointCount(rig);
    // Joint 0 is not below itself, so chains rooted at it are refused.
    if (joint == 0 || joint >= n)
        return false;
    uint32_t j = joint;
    for (uint32_t steps = 0; steps < n; ++steps) {
        j = ikParentOf(rig, j);
        if (j == 0)
            return true;
        if (j >= n)
            return false;
    }
    return false;
}

// Steps from joint up to ancestor (0 when equal); kOutside when ancestor is
// not on joint's parent walk.
uint32_t stepsUpTo(const AnimRigDef* rig, uint32_t joint, uint32_t ancestor)
{
    const uint32_t n = ikJointCount(rig);
    if (joint >= n || ancestor >= n)
        return kOutside;
    uint32_t j = joint;
    // The step limit ends the walk when the parents form a loop that misses ancestor.
    for (uint32_t steps = 0; steps <= n; ++steps) {
        if (j == ancestor)
            return steps;
        j = ikParentOf(rig, j);
        if (j >= n)
            return kOutside;
    }
    return kOutside;
}

bool isParentOf(const AnimRigDef* rig, uint32_t parent, uint32_t child)
{
    // Without the range test, an out-of-range child would yield kOutside and match a parent that
    // is itself kOutside.
    return child < ikJointCount(rig) && ikParentOf(rig, child) == parent;
}

// Zero or a set top bit, as in 0xFFFFFFFF, marks an index as unassigned.
bool noJoint(uint32_t index) { return index == 0 || (index & 0x80000000u) != 0; }

} // namespace

uint32_t ikJointCount(const AnimRigDef* rig) { return rig && rig->getHierarchy() ? rig->getNumBones() : 0; }

uint32_t ikParentOf(const AnimRigDef* rig, uint32_t joint)
{
    return joint < ikJointCount(rig) ? rig->getParentBoneIndex(joint) : kOutside;
}

// Counts both ends: two steps from end to root make three joints, and equal indices make one. Zero
// means that root is not on the end joint's parent walk.
uint32_t countIKChainJoints(const AnimRigDef* rig, uint32_t endJointIndex, uint32_t rootJointIndex)
{
    const uint32_t steps = stepsUpTo(rig, endJointIndex, rootJointIndex);
    return steps == kOutside ? 0 : steps + 1;
}

uint32_t countGAIKChainJoints(const AnimRigDef* rig, uint32_t endJointIndex, uint32_t rootJointIndex)
{
    return countIKChainJoints(rig, endJointIndex, rootJointIndex);
}

bool resolveTwoBoneIKChain(const AnimRigDef* rig, const AttribDataTwoBoneIKSetup& setup,
                           const AttribDataTwoBoneIKChain& chain, TTwoBoneIKJoints& joints)
{
    TTwoBoneIKJoints j{};
    j.m_end = chain.m_endJointIndex;
    // In a simple hierarchy the stored middle and root indices are ignored. Otherwise other joints
    // may lie between the three, but a distance of 0 is refused below, so no two can coincide.
    if (setup.m_assumeSimpleHierarchy) {
        j.m_mid = ikParentOf(rig, j.m_end);
        j.m_root = ikParentOf(rig, j.m_mid);
    } else {
        j.m_mid = chain.m_midJointIndex;
        j.m_root = chain.m_rootJointIndex;
    }
    const uint32_t midToEnd = stepsUpTo(rig, j.m_end, j.m_mid);
    const uint32_t rootToMid = stepsUpTo(rig, j.m_mid, j.m_root);
    if (midToEnd == kOutside || midToEnd == 0 || rootToMid == kOutside || rootToMid == 0 || !belowRoot(rig, j.m_root))
        return false;
    joints = j;
    return true;
}

bool resolveHeadLookChain(const AnimRigDef* rig, const AttribDataHeadLookChain& chain, THeadLookJoints& joints)
{
    const uint32_t count = countIKChainJoints(rig, chain.m_endJointIndex, chain.m_rootJointIndex);
    if (count == 0 || !belowRoot(rig, chain.m_rootJointIndex))
        return false;
    joints = THeadLookJoints{chain.m_rootJointIndex, chain.m_endJointIndex, count};
    return true;
}

bool armFitsRig(const AnimRigDef* rig, uint32_t endJointIndex)
{
    const uint32_t mid = ikParentOf(rig, endJointIndex);
    const uint32_t root = ikParentOf(rig, mid);
    return belowRoot(rig, root) && isParentOf(rig, root, mid) && isParentOf(rig, mid, endJointIndex);
}

bool gunAimIKChainFitsRig(const AnimRigDef* rig, const AttribDataGunAimIKChain& chain)
{
    if (countGAIKChainJoints(rig, chain.m_spineEndJointIndex, chain.m_spineRootJointIndex) == 0 ||
        !belowRoot(rig, chain.m_spineRootJointIndex))
        return false;
    // The gun joint is optional, but once assigned it must lie below joint 0.
    if (!noJoint(chain.m_gunJointIndex) && !belowRoot(rig, chain.m_gunJointIndex))
        return false;
    if (!armFitsRig(rig, chain.m_primaryArmEndJointIndex))
        return false;
    return !chain.m_useSecondaryArm || armFitsRig(rig, chain.m_secondaryArmEndJointIndex);
}

bool resolveLockFootChain(const AnimRigDef* rig, const AttribDataLockFootSetup& setup,
                          const AttribDataLockFootChain& chain, TLockFootJoints& joints)
{
    TLockFootJoints j{chain.m_hipIndex, chain.m_kneeIndex, chain.m_ankleIndex, chain.m_ballIndex, chain.m_toeIndex};
    // Works upwards, each joint found from the one below it, so the order matters. Without a ball
    // joint the stored ankle is the starting point, and the toe is never derived.
    if (setup.m_assumeSimpleHierarchy) {
        if (setup.m_useBallJoint)
            j.m_ankle = ikParentOf(rig, j.m_ball);
        j.m_knee = ikParentOf(rig, j.m_ankle);
        j.m_hip = ikParentOf(rig, j.m_knee);
    }
    if (!belowRoot(rig, j.m_hip) || !isParentOf(rig, j.m_hip, j.m_knee) || !isParentOf(rig, j.m_knee, j.m_ankle))
        return false;
    if (setup.m_useBallJoint) {
        if (!isParentOf(rig, j.m_ankle, j.m_ball))
            return false;
        // The toe is checked only when both the ball joint and the toe penetration fix are in use.
        if (setup.m_fixToeGroundPenetration && !isParentOf(rig, j.m_ball, j.m_toe))
            return false;
    }
    joints = j;
    return true;
}

// Two-bone and lock-foot chains need a setup of the matching type, tested before the cast because
// its flags decide how joints are found. Head-look and gun-aim chains ignore setup, so it may be
// null for them. The resolved joints are discarded.
bool ikChainFitsRig(const AttribData* setup, const AttribData* chain, const AnimRigDef* rig)
{
    if (!chain)
        return false;
    switch (chain->m_type) {
    case ATTRIB_TYPE_TWO_BONE_IK_CHAIN: {
        if (!setup || setup->m_type != ATTRIB_TYPE_TWO_BONE_IK_SETUP)
            return false;
        TTwoBoneIKJoints j;
        return resolveTwoBoneIKChain(rig, *static_cast<const AttribDataTwoBoneIKSetup*>(setup),
                                     *static_cast<const AttribDataTwoBoneIKChain*>(chain), j);
    }
    case ATTRIB_TYPE_HEAD_LOOK_CHAIN: {
        THeadLookJoints j;
        return resolveHeadLookChain(rig, *static_cast<const AttribDataHeadLookChain*>(chain), j);
    }
    case ATTRIB_TYPE_GUN_AIM_IK_CHAIN:
        return gunAimIKChainFitsRig(rig, *static_cast<const AttribDataGunAimIKChain*>(chain));
    case ATTRIB_TYPE_LOCK_FOOT_CHAIN: {
        if (!setup || setup->m_type != ATTRIB_TYPE_LOCK_FOOT_SETUP)
            return false;
        TLockFootJoints j;
        return resolveLockFootChain(rig, *static_cast<const AttribDataLockFootSetup*>(setup),
                                    *static_cast<const AttribDataLockFootChain*>(chain), j);
    }
    default: return false;
    }
}

} // namespace KX
