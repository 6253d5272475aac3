/*
 * Gives inverse kinematics, foot lock and dead blend attributes their starting values. Each init
 * places the record and then sets just the fields that need a particular default, so the others
 * keep what placement gave them. The foot lock state differs from the rest: it embeds a whole
 * transform attribute with its own header, which init, copy and locate each handle separately.
 */
#include "kxAttribDataIK.h"

#include <cstddef>
#include <cstring>

namespace KX {

AttribDataHeadLookSetup* AttribDataHeadLookSetup::init(QVP::Memory::Resource& r, uint16_t refCount)
{
    AttribDataHeadLookSetup* a = place(r, refCount);
    if (a)
        a->m_defaultBlendWeight = 1.0f;
    return a;
}

AttribDataHeadLookChain* AttribDataHeadLookChain::init(QVP::Memory::Resource& r, uint16_t refCount)
{
    AttribDataHeadLookChain* a = place(r, refCount);
    // 0xFFFFFFFF marks a joint that has not been chosen, since 0 could be a real index.
    if (a)
        a->m_endJointIndex = a->m_rootJointIndex = 0xFFFFFFFF;
    return a;
}

AttribDataGunAimIKChain* AttribDataGunAimIKChain::init(QVP::Memory::Resource& r, uint16_t refCount)
{
    AttribDataGunAimIKChain* a = place(r, refCount);
    // All five joints start as unset and have to be filled in before the chain describes a real
    // limb.
    if (a)
        a->m_gunJointIndex = a->m_spineEndJointIndex = a->m_spineRootJointIndex = a->m_secondaryArmEndJointIndex =
            a->m_primaryArmEndJointIndex = 0xFFFFFFFF;
    return a;
}

AttribDataTwoBoneIKSetup* AttribDataTwoBoneIKSetup::init(QVP::Memory::Resource& r, uint16_t refCount)
{
    AttribDataTwoBoneIKSetup* a = place(r, refCount);
    if (!a)
        return nullptr;
    // An all-zero quaternion is not a rotation, so the identity is written explicitly.
    a->m_defaultTargetOrientation = QVP::Quat::identity();
    a->m_assumeSimpleHierarchy = 1;
    a->m_keepEndEffOrientation = 1;
    a->m_defaultBlendWeight = 1.0f;
    return a;
}

AttribDataTwoBoneIKChain* AttribDataTwoBoneIKChain::init(QVP::Memory::Resource& r, uint16_t refCount)
{
    return place(r, refCount);
}

AttribDataLockFootSetup* AttribDataLockFootSetup::init(QVP::Memory::Resource& r, uint16_t refCount)
{
    return place(r, refCount);
}

// Written as >= 0 so that NaN is refused along with negative factors, because a comparison with
// NaN is false. The factor is read only after the fixed part has passed.
bool AttribDataLockFootSetup::locate(AttribData* data, uint32_t size)
{
    return AttribDataFixed::locate(data, size) &&
           static_cast<const AttribDataLockFootSetup*>(data)->m_catchUpSpeedFactor >= 0.0f;
}

AttribDataLockFootChain* AttribDataLockFootChain::init(QVP::Memory::Resource& r, uint16_t refCount)
{
    AttribDataLockFootChain* a = place(r, refCount);
    // The footfall event id shares the unset marker with the five joint indices.
    if (a)
        a->m_hipIndex = a->m_kneeIndex = a->m_ankleIndex = a->m_ballIndex = a->m_toeIndex = a->m_footfallEventID =
            0xFFFFFFFF;
    return a;
}

// Starts with the foot free and an identity attitude in the accumulated trajectory.
AttribDataLockFootState* AttribDataLockFootState::init(QVP::Memory::Resource& r, uint16_t refCount)
{
    AttribDataLockFootState* a = place(r, refCount);
    if (!a)
        return nullptr;
    // The embedded transform is part of the state's block: no allocator of its own.
    a->m_accumulatedTrajectory.m_type = ATTRIB_TYPE_TRANSFORM;
    a->m_accumulatedTrajectory.m_att = QVP::Quat::identity();
    a->m_footFree = 1;
    return a;
}

AttribDataHandle AttribDataLockFootState::create(QVP::MemoryAllocator* allocator, uint16_t refCount)
{
    return handleOf(createBy(allocator, [&](QVP::Memory::Resource& r) { return init(r, refCount); }));
}

// Both records must already be initialised foot lock states, as neither type is checked and the
// destination keeps its own headers.
bool AttribDataLockFootState::copy(const AttribData* source, AttribData* dest)
{
    // Copying starts behind the embedded transform's header. If the transform sits at byte 16 and
    // a header takes 16 bytes, bytes 0 to 31 of the destination stay as they were, including both
    // allocator pointers and reference counts.
    constexpr size_t from = offsetof(AttribDataLockFootState, m_accumulatedTrajectory) + kHeaderSize;
    std::memcpy(dest->bytes() + from, source->bytes() + from, sizeof(AttribDataLockFootState) - from);
    return true;
}

bool AttribDataLockFootState::locate(AttribData* data, uint32_t size)
{
    if (!AttribDataFixed::locate(data, size))
        return false;
    auto* s = static_cast<AttribDataLockFootState*>(data);
    // The embedded transform has a header of its own, so it needs a separate locate. Its full size
    // can be passed because the outer check has already covered the enclosing struct.
    return AttribDataTransform::locate(&s->m_accumulatedTrajectory, sizeof(AttribDataTransform));
}

// Velocity computation is on unless the caller turns it off afterwards.
AttribDataDeadBlendDefDefault* AttribDataDeadBlendDefDefault::init(QVP::Memory::Resource& r, uint16_t refCount)
{
    AttribDataDeadBlendDefDefault* a = place(r, refCount);
    if (a)
        a->m_computeVelocities = 1;
    return a;
}

AttribDataDeadBlendDefDefault* AttribDataDeadBlendDefDefault::create(QVP::MemoryAllocator* allocator, uint16_t refCount)
{
    return createBy(allocator, [&](QVP::Memory::Resource& r) { return init(r, refCount); });
}

// No field needs a special start value, so placement alone completes the state.
AttribDataDeadBlendStateDefault* AttribDataDeadBlendStateDefault::init(QVP::Memory::Resource& r, uint16_t refCount)
{
    return place(r, refCount);
}

AttribDataDeadBlendStateDefault* AttribDataDeadBlendStateDefault::create(QVP::MemoryAllocator* allocator,
                                                                         uint16_t refCount)
{
    return createBy(allocator, [&](QVP::Memory::Resource& r) { return init(r, refCount); });
}

} // namespace KX
