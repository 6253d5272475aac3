/*
 * Constructs the small value attributes: scalars, vectors, playback positions, transforms,
 * velocity and sync event data. In each class init takes its memory from place, writes the fields
 * and returns null when place gives nothing, while create runs init on memory obtained through
 * createBy. Several classes also have a create without values, which fills in defaults and returns
 * an AttribDataHandle. The lambdas capture the arguments by reference, so they are meant to run
 * inside the createBy call and not be kept.
 */
#include "kxAttribDataValues.h"

namespace KX {

// Scalar and vector attributes share one size of 32 bytes, header included. A field that pushes a
// class beyond this stops the build instead of silently shifting its layout.
static_assert(sizeof(AttribDataBool) == 32 && sizeof(AttribDataUInt) == 32 && sizeof(AttribDataInt) == 32 &&
              sizeof(AttribDataFloat) == 32 && sizeof(AttribDataVector3) == 32 && sizeof(AttribDataVector4) == 32);
// The sync event form holds three positions and a flag, which is why it takes 48 bytes where the
// plain update, with one float and two flags, takes 32.
static_assert(sizeof(AttribDataUpdatePlaybackPos) == 32 && sizeof(AttribDataPlaybackPos) == 48 &&
              sizeof(AttribDataUpdateSyncEventPlaybackPos) == 48);
// The event track is by far the largest at 240 bytes; its init depends on place to clear all of
// that payload.
static_assert(sizeof(AttribDataTrajectoryDeltaTransform) == 64 && sizeof(AttribDataTransform) == 48 &&
              sizeof(AttribDataVelocity) == 48 && sizeof(AttribDataSyncEventTrack) == 240);
static_assert(sizeof(AttribDataTransitSyncEvents) == 32 && sizeof(AttribDataPlaybackPosInit) == 32);

// One value field: init sets it, create goes through init, the value-less
// create uses the default.
#define KX_SCALAR_ATTRIB(Class, Type, Default)                                                                         \
    Class* Class::init(QVP::Memory::Resource& r, Type value, uint16_t refCount)                                        \
    {                                                                                                                  \
        Class* a = place(r, refCount);                                                                                 \
        if (a)                                                                                                         \
            a->m_value = value;                                                                                        \
        return a;                                                                                                      \
    }                                                                                                                  \
    Class* Class::create(QVP::MemoryAllocator* alloc, Type value, uint16_t refCount)                                   \
    {                                                                                                                  \
        return createBy(alloc, [&](QVP::Memory::Resource& r) { return init(r, value, refCount); });                    \
    }                                                                                                                  \
    AttribDataHandle Class::create(QVP::MemoryAllocator* alloc) { return handleOf(create(alloc, Default, 0)); }

// Written out rather than made by the macro, because the value is turned into a number on the way
// in.
AttribDataBool* AttribDataBool::init(QVP::Memory::Resource& r, bool value, uint16_t refCount)
{
    AttribDataBool* a = place(r, refCount);
    // Stores exactly 1 or 0, so readers may compare the field with either.
    if (a)
        a->m_value = value ? 1 : 0;
    return a;
}
AttribDataBool* AttribDataBool::create(QVP::MemoryAllocator* alloc, bool value, uint16_t refCount)
{
    return createBy(alloc, [&](QVP::Memory::Resource& r) { return init(r, value, refCount); });
}
// The default is true, whereas the numeric attributes below start at zero.
AttribDataHandle AttribDataBool::create(QVP::MemoryAllocator* alloc) { return handleOf(create(alloc, true, 0)); }

// The third argument is the value used when create is given only an allocator. Integers, the float
// and the three-component vector start at zero. The four-component one is typed as a quaternion
// and starts as the identity, so that an untouched value is still a valid rotation, which all
// zeros would not be.
KX_SCALAR_ATTRIB(AttribDataUInt, uint32_t, 0u)
KX_SCALAR_ATTRIB(AttribDataInt, int32_t, 0)
KX_SCALAR_ATTRIB(AttribDataFloat, float, 0.0f)
KX_SCALAR_ATTRIB(AttribDataVector3, const QVP::Vector3&, QVP::Vector3(0, 0, 0, 0))
KX_SCALAR_ATTRIB(AttribDataVector4, const QVP::Quat&, QVP::Quat::identity())
#undef KX_SCALAR_ATTRIB

AttribDataUpdatePlaybackPos* AttribDataUpdatePlaybackPos::init(QVP::Memory::Resource& r, bool isFraction, bool isAbs,
                                                               float value, uint16_t refCount)
{
    AttribDataUpdatePlaybackPos* a = place(r, refCount);
    if (a) {
        // Both flags say how m_value is to be read, so the three fields belong together and must
        // be replaced together.
        a->m_isFraction = isFraction;
        a->m_isAbs = isAbs;
        // Stored as given, with no clamping even when isFraction is set: 1.25 stays 1.25.
        a->m_value = value;
    }
    return a;
}
AttribDataUpdatePlaybackPos* AttribDataUpdatePlaybackPos::create(QVP::MemoryAllocator* alloc, bool isFraction,
                                                                 bool isAbs, float value, uint16_t refCount)
{
    return createBy(alloc, [&](QVP::Memory::Resource& r) { return init(r, isFraction, isAbs, value, refCount); });
}
AttribDataHandle AttribDataUpdatePlaybackPos::create(QVP::MemoryAllocator* alloc)
{
    // Neither a fraction nor absolute, with value 0.0.
    return handleOf(create(alloc, false, false, 0.0f, 0));
}

AttribDataPlaybackPos* AttribDataPlaybackPos::init(QVP::Memory::Resource& r, float currentAdj, float previousAdj,
                                                   float currentReal, float previousReal, bool setWithAbs,
                                                   uint16_t refCount)
{
    AttribDataPlaybackPos* a = place(r, refCount);
    if (a) {
        // Adjusted and real positions are kept as separate pairs, each with a current and a
        // previous value; none is derived from another here.
        a->m_currentPosAdj = currentAdj;
        a->m_previousPosAdj = previousAdj;
        a->m_currentPosReal = currentReal;
        a->m_previousPosReal = previousReal;
        // The delta starts at zero and is not worked out from the positions: with a current
        // position of 1.5 and a previous one of 1.0 it is still 0.0 after init.
        a->m_delta = 0.0f;
        a->m_setWithAbs = setWithAbs;
    }
    return a;
}
AttribDataPlaybackPos* AttribDataPlaybackPos::create(QVP::MemoryAllocator* alloc, float currentAdj, float previousAdj,
                                                     float currentReal, float previousReal, bool setWithAbs,
                                                     uint16_t refCount)
{
    return createBy(alloc, [&](QVP::Memory::Resource& r) {
        return init(r, currentAdj, previousAdj, currentReal, previousReal, setWithAbs, refCount);
    });
}
AttribDataHandle AttribDataPlaybackPos::create(QVP::MemoryAllocator* alloc)
{
    // All four positions start at 0 and setWithAbs is false, so current and previous agree from
    // the beginning.
    return handleOf(create(alloc, 0, 0, 0, 0, false, 0));
}

AttribDataUpdateSyncEventPlaybackPos*
AttribDataUpdateSyncEventPlaybackPos::init(QVP::Memory::Resource& r, bool isAbs, SyncEventPos absPosAdj,
                                           SyncEventPos absPosReal, SyncEventPos deltaPos, uint16_t refCount)
{
    AttribDataUpdateSyncEventPlaybackPos* a = place(r, refCount);
    if (a) {
        // The absolute positions and the delta are all stored whichever way isAbs is set, so a
        // reader has to look at the flag to know which of them applies.
        a->m_isAbs = isAbs;
        a->m_absPosAdj = absPosAdj;
        a->m_absPosReal = absPosReal;
        a->m_deltaPos = deltaPos;
    }
    return a;
}
AttribDataUpdateSyncEventPlaybackPos*
AttribDataUpdateSyncEventPlaybackPos::create(QVP::MemoryAllocator* alloc, bool isAbs, SyncEventPos absPosAdj,
                                             SyncEventPos absPosReal, SyncEventPos deltaPos, uint16_t refCount)
{
    return createBy(
        alloc, [&](QVP::Memory::Resource& r) { return init(r, isAbs, absPosAdj, absPosReal, deltaPos, refCount); });
}
AttribDataHandle AttribDataUpdateSyncEventPlaybackPos::create(QVP::MemoryAllocator* alloc)
{
    // Here the default is absolute, at event position {0, 0}, unlike AttribDataUpdatePlaybackPos,
    // whose default has isAbs false.
    return handleOf(create(alloc, true, SyncEventPos{0, 0}, SyncEventPos{0, 0}, SyncEventPos{0, 0}, 0));
}

AttribDataTrajectoryDeltaTransform* AttribDataTrajectoryDeltaTransform::init(QVP::Memory::Resource& r,
                                                                             const QVP::Quat& rotation,
                                                                             const QVP::Vector3& position,
                                                                             uint16_t refCount)
{
    AttribDataTrajectoryDeltaTransform* a = place(r, refCount);
    if (a) {
        // The rotation is stored without being normalised, so callers must pass a unit quaternion
        // if later code is to treat it as a pure rotation.
        a->m_deltaAtt = rotation;
        a->m_deltaPos = position;
        // Cleared explicitly; init has no parameter for it, so a new delta starts with this field
        // at 0 in all cases.
        a->m_filteredOut = 0;
    }
    return a;
}
AttribDataTrajectoryDeltaTransform* AttribDataTrajectoryDeltaTransform::create(QVP::MemoryAllocator* alloc,
                                                                               const QVP::Quat& rotation,
                                                                               const QVP::Vector3& position,
                                                                               uint16_t refCount)
{
    return createBy(alloc, [&](QVP::Memory::Resource& r) { return init(r, rotation, position, refCount); });
}
AttribDataHandle AttribDataTrajectoryDeltaTransform::create(QVP::MemoryAllocator* alloc, uint16_t refCount)
{
    // Identity and a zero offset make a delta that moves nothing. This form also takes a reference
    // count, so it does not have the allocator-only signature that withCreateAndCopy looks for in
    // the registration.
    return handleOf(create(alloc, QVP::Quat::identity(), QVP::Vector3(0, 0, 0, 0), refCount));
}

AttribDataTransform* AttribDataTransform::init(QVP::Memory::Resource& r, const QVP::Quat& rotation,
                                               const QVP::Vector3& position, uint16_t refCount)
{
    AttribDataTransform* a = place(r, refCount);
    if (a) {
        // Same inputs as the trajectory delta but without its extra field, which is why this class
        // fits in 48 bytes instead of 64.
        a->m_att = rotation;
        a->m_pos = position;
    }
    return a;
}
AttribDataTransform* AttribDataTransform::create(QVP::MemoryAllocator* alloc, const QVP::Quat& rotation,
                                                 const QVP::Vector3& position, uint16_t refCount)
{
    return createBy(alloc, [&](QVP::Memory::Resource& r) { return init(r, rotation, position, refCount); });
}
AttribDataHandle AttribDataTransform::create(QVP::MemoryAllocator* alloc, uint16_t refCount)
{
    // Starts as the identity transform: no rotation and position (0, 0, 0).
    return handleOf(create(alloc, QVP::Quat::identity(), QVP::Vector3(0, 0, 0, 0), refCount));
}

AttribDataVelocity* AttribDataVelocity::init(QVP::Memory::Resource& r, const QVP::Vector3& linear,
                                             const QVP::Vector3& angular, uint16_t refCount)
{
    AttribDataVelocity* a = place(r, refCount);
    if (a) {
        // Linear and angular parts are both plain vectors, so swapped arguments would compile
        // without complaint; linear comes first in init and create alike.
        a->m_linearVel = linear;
        a->m_angularVel = angular;
    }
    return a;
}
AttribDataVelocity* AttribDataVelocity::create(QVP::MemoryAllocator* alloc, const QVP::Vector3& linear,
                                               const QVP::Vector3& angular, uint16_t refCount)
{
    // There is no create with defaults for velocities: a caller has to supply both vectors, even
    // if they are zero.
    return createBy(alloc, [&](QVP::Memory::Resource& r) { return init(r, linear, angular, refCount); });
}

AttribDataTransitSyncEvents* AttribDataTransitSyncEvents::init(QVP::Memory::Resource& r, float transitionEventCount,
                                                               bool reversed, bool completed, uint16_t refCount)
{
    AttribDataTransitSyncEvents* a = place(r, refCount);
    if (a) {
        // The count is a float, so part of an event can be expressed, such as 2.5 events.
        a->m_transitionEventCount = transitionEventCount;
        a->m_reversed = reversed;
        a->m_completed = completed;
    }
    return a;
}
AttribDataTransitSyncEvents* AttribDataTransitSyncEvents::create(QVP::MemoryAllocator* alloc,
                                                                 float transitionEventCount, bool reversed,
                                                                 bool completed, uint16_t refCount)
{
    return createBy(
        alloc, [&](QVP::Memory::Resource& r) { return init(r, transitionEventCount, reversed, completed, refCount); });
}
AttribDataHandle AttribDataTransitSyncEvents::create(QVP::MemoryAllocator* alloc, uint16_t refCount)
{
    // Starts with no events counted, running forward and not completed.
    return handleOf(create(alloc, 0.0f, false, false, refCount));
}

AttribDataPlaybackPosInit* AttribDataPlaybackPosInit::init(QVP::Memory::Resource& r, bool initWithDurationFraction,
                                                           float startValue, int32_t adjustStartEventIndex,
                                                           uint16_t refCount)
{
    AttribDataPlaybackPosInit* a = place(r, refCount);
    if (a) {
        // The flag travels with the start value and does not change how it is stored: neither the
        // value nor the event index is checked for range here.
        a->m_initWithDurationFraction = initWithDurationFraction;
        a->m_startValue = startValue;
        // The index is signed, so negative adjustments are kept as they are.
        a->m_adjustStartEventIndex = adjustStartEventIndex;
    }
    return a;
}
AttribDataPlaybackPosInit* AttribDataPlaybackPosInit::create(QVP::MemoryAllocator* alloc, bool initWithDurationFraction,
                                                             float startValue, int32_t adjustStartEventIndex,
                                                             uint16_t refCount)
{
    return createBy(alloc, [&](QVP::Memory::Resource& r) {
        return init(r, initWithDurationFraction, startValue, adjustStartEventIndex, refCount);
    });
}

// A reference count is all it takes; the track's contents are left for later code to fill in.
AttribDataSyncEventTrack* AttribDataSyncEventTrack::init(QVP::Memory::Resource& r, uint16_t refCount)
{
    // place() zeroes the payload: an empty track whose user-data words are 0.
    return place(r, refCount);
}
AttribDataHandle AttribDataSyncEventTrack::create(QVP::MemoryAllocator* alloc, uint16_t refCount)
{
    // Returns a handle straight away, so unlike most classes here the track offers no create that
    // returns a typed pointer.
    return handleOf(createBy(alloc, [&](QVP::Memory::Resource& r) { return init(r, refCount); }));
}

} // namespace KX
