// The fixed-size value attributes that carry values between nodes and tasks:
// plain values, playback positions and time updates, transforms,
// velocities, transition and playback-initialisation records. Their stored
// form is exactly this layout; flags are bytes (any non-zero is true).
#pragma once

#include "QVVector3.h"
#include "kxAttribDataFixed.h"
#include "kxEventTrackSync.h"

namespace KX {

// The struct hands itself and its type id to AttribDataFixed, a pattern the types below share.
// alignas(16) also rounds up the size: the 16-byte header and one value byte make 17, padded to
// 32. Reordering or resizing fields changes how stored data is read.
struct alignas(16) AttribDataBool : AttribDataFixed<AttribDataBool, ATTRIB_TYPE_BOOL> {
    uint8_t m_value;
    // Compares with 0 because a stored byte may hold something other than 1: a byte of 2 gives
    // true here, while m_value == true would compare 2 with 1 and fail. The flag bytes in the
    // later types have no such accessor, so their readers must make the same test themselves.
    [[nodiscard]] bool getValue() const { return m_value != 0; }
    [[nodiscard]] static AttribDataBool* init(QVP::Memory::Resource& r, bool value, uint16_t refCount);
    [[nodiscard]] static AttribDataBool* create(QVP::MemoryAllocator* a, bool value, uint16_t refCount);
    // The allocator-only overload returns a handle where the value-taking one returns a raw
    // pointer. The latter has no default arguments, so create(a) can pick just this one.
    static AttribDataHandle create(QVP::MemoryAllocator* a); // true
};

struct alignas(16) AttribDataUInt : AttribDataFixed<AttribDataUInt, ATTRIB_TYPE_UINT> {
    uint32_t m_value;
    [[nodiscard]] static AttribDataUInt* init(QVP::Memory::Resource& r, uint32_t value, uint16_t refCount);
    // Value and refCount are both integers, so swapped arguments still compile: 70000 landing in
    // refCount would be cut to 16 bits and arrive as 4464.
    [[nodiscard]] static AttribDataUInt* create(QVP::MemoryAllocator* a, uint32_t value, uint16_t refCount);
    static AttribDataHandle create(QVP::MemoryAllocator* a);
};

// Kept apart from AttribDataUInt by its type id alone, since both hold four bytes: the bits
// 0xFFFFFFFF read as -1 here and as 4294967295 there. Check the type before casting.
struct alignas(16) AttribDataInt : AttribDataFixed<AttribDataInt, ATTRIB_TYPE_INT> {
    int32_t m_value;
    [[nodiscard]] static AttribDataInt* init(QVP::Memory::Resource& r, int32_t value, uint16_t refCount);
    [[nodiscard]] static AttribDataInt* create(QVP::MemoryAllocator* a, int32_t value, uint16_t refCount);
    static AttribDataHandle create(QVP::MemoryAllocator* a);
};

struct alignas(16) AttribDataFloat : AttribDataFixed<AttribDataFloat, ATTRIB_TYPE_FLOAT> {
    // The field itself has no range. Where a float serves as a blend weight, limiting it is up to
    // the task: the trajectory blends take 1.5 as 1.
    float m_value;
    [[nodiscard]] static AttribDataFloat* init(QVP::Memory::Resource& r, float value, uint16_t refCount);
    [[nodiscard]] static AttribDataFloat* create(QVP::MemoryAllocator* a, float value, uint16_t refCount);
    static AttribDataHandle create(QVP::MemoryAllocator* a);
};

struct alignas(16) AttribDataVector3 : AttribDataFixed<AttribDataVector3, ATTRIB_TYPE_VECTOR3> {
    // This vector type carries a w besides x, y and z. quatRotate returns it as 0, but bone
    // accumulation takes it from the local position, so don't assume it is 0 when copying or
    // comparing.
    QVP::Vector3 m_value;
    static AttribDataVector3* init(QVP::Memory::Resource& r, const QVP::Vector3& value, uint16_t refCount);
    static AttribDataVector3* create(QVP::MemoryAllocator* a, const QVP::Vector3& value, uint16_t refCount);
    static AttribDataHandle create(QVP::MemoryAllocator* a);
};

struct alignas(16) AttribDataVector4 : AttribDataFixed<AttribDataVector4, ATTRIB_TYPE_VECTOR4> {
    QVP::Quat m_value;
    static AttribDataVector4* init(QVP::Memory::Resource& r, const QVP::Quat& value, uint16_t refCount);
    static AttribDataVector4* create(QVP::MemoryAllocator* a, const QVP::Quat& value, uint16_t refCount);
    // Identity is not all zeros: x, y and z are 0 and w is 1, so used as a rotation it leaves a
    // vector unchanged.
    static AttribDataHandle create(QVP::MemoryAllocator* a); // identity
};

struct alignas(16) AttribDataUpdatePlaybackPos
    : AttribDataFixed<AttribDataUpdatePlaybackPos, ATTRIB_TYPE_UPDATE_PLAYBACK_POS> {
    uint8_t m_isFraction;
    uint8_t m_isAbs;
    // Has no meaning without both flags: the same 0.5 may be a fraction or not, and absolute or
    // not, which makes four cases. The flags take bytes 16 and 17, and two bytes of padding put
    // this float at 20.
    float m_value;
    [[nodiscard]] static AttribDataUpdatePlaybackPos* init(QVP::Memory::Resource& r, bool isFraction, bool isAbs,
                                                           float value, uint16_t refCount);
    [[nodiscard]] static AttribDataUpdatePlaybackPos* create(QVP::MemoryAllocator* a, bool isFraction, bool isAbs,
                                                             float value, uint16_t refCount);
    static AttribDataHandle create(QVP::MemoryAllocator* a);
};

struct alignas(16) AttribDataPlaybackPos : AttribDataFixed<AttribDataPlaybackPos, ATTRIB_TYPE_PLAYBACK_POS> {
    float m_currentPosAdj;
    float m_previousPosAdj;
    float m_currentPosReal;
    float m_previousPosReal;
    // Neither init nor create takes a delta. It is a plain stored field, so changing one of the
    // four positions afterwards does not update it.
    float m_delta;
    uint8_t m_setWithAbs;
    [[nodiscard]] static AttribDataPlaybackPos* init(QVP::Memory::Resource& r, float currentAdj, float previousAdj,
                                                     float currentReal, float previousReal, bool setWithAbs,
                                                     uint16_t refCount);
    // The four positions are all floats, so a mixed-up order compiles. They go in field order: the
    // adjusted pair, then the real pair, current before previous in each.
    [[nodiscard]] static AttribDataPlaybackPos* create(QVP::MemoryAllocator* a, float currentAdj, float previousAdj,
                                                       float currentReal, float previousReal, bool setWithAbs,
                                                       uint16_t refCount);
    static AttribDataHandle create(QVP::MemoryAllocator* a);
};

struct alignas(16) AttribDataUpdateSyncEventPlaybackPos
    : AttribDataFixed<AttribDataUpdateSyncEventPlaybackPos, ATTRIB_TYPE_UPDATE_SYNC_EVENT_PLAYBACK_POS> {
    uint8_t m_isAbs;
    SyncEventPos m_absPosAdj;
    SyncEventPos m_absPosReal;
    SyncEventPos m_deltaPos;
    // All three positions are passed whatever isAbs says. They share one type, so the compiler
    // cannot catch a swap of adjusted, real and delta.
    [[nodiscard]] static AttribDataUpdateSyncEventPlaybackPos* init(QVP::Memory::Resource& r, bool isAbs,
                                                                    SyncEventPos absPosAdj, SyncEventPos absPosReal,
                                                                    SyncEventPos deltaPos, uint16_t refCount);
    [[nodiscard]] static AttribDataUpdateSyncEventPlaybackPos* create(QVP::MemoryAllocator* a, bool isAbs,
                                                                      SyncEventPos absPosAdj, SyncEventPos absPosReal,
                                                                      SyncEventPos deltaPos, uint16_t refCount);
    static AttribDataHandle create(QVP::MemoryAllocator* a); // absolute, zero positions
};

struct alignas(16) AttribDataTrajectoryDeltaTransform
    : AttribDataFixed<AttribDataTrajectoryDeltaTransform, ATTRIB_TYPE_TRAJECTORY_DELTA_TRANSFORM> {
    QVP::Quat m_deltaAtt;
    QVP::Vector3 m_deltaPos;
    // Not an argument of init or create, so a task that files a filtered-out delta has to set it
    // on the finished attribute. The trajectory blends depend on it to drop one source in favour
    // of the other.
    uint8_t m_filteredOut;
    [[nodiscard]] static AttribDataTrajectoryDeltaTransform* init(QVP::Memory::Resource& r, const QVP::Quat& rotation,
                                                                  const QVP::Vector3& position, uint16_t refCount);
    [[nodiscard]] static AttribDataTrajectoryDeltaTransform* create(QVP::MemoryAllocator* a, const QVP::Quat& rotation,
                                                                    const QVP::Vector3& position, uint16_t refCount);
    static AttribDataHandle create(QVP::MemoryAllocator* a, uint16_t refCount = 0); // identity
};

struct alignas(16) AttribDataTransform : AttribDataFixed<AttribDataTransform, ATTRIB_TYPE_TRANSFORM> {
    QVP::Quat m_att;
    QVP::Vector3 m_pos;
    // Rotation comes before position, as in the fields; BlendOpsBase::accumulateTransform takes
    // them the other way round.
    [[nodiscard]] static AttribDataTransform* init(QVP::Memory::Resource& r, const QVP::Quat& rotation,
                                                   const QVP::Vector3& position, uint16_t refCount);
    [[nodiscard]] static AttribDataTransform* create(QVP::MemoryAllocator* a, const QVP::Quat& rotation,
                                                     const QVP::Vector3& position, uint16_t refCount);
    static AttribDataHandle create(QVP::MemoryAllocator* a, uint16_t refCount = 0); // identity
};

// Has no allocator-only create, unlike the transform types above, so a caller must supply both
// vectors. They have the same type, linear first, and swapping them compiles.
struct alignas(16) AttribDataVelocity : AttribDataFixed<AttribDataVelocity, ATTRIB_TYPE_VELOCITY> {
    QVP::Vector3 m_linearVel;
    QVP::Vector3 m_angularVel;
    [[nodiscard]] static AttribDataVelocity* init(QVP::Memory::Resource& r, const QVP::Vector3& linear,
                                                  const QVP::Vector3& angular, uint16_t refCount);
    [[nodiscard]] static AttribDataVelocity* create(QVP::MemoryAllocator* a, const QVP::Vector3& linear,
                                                    const QVP::Vector3& angular, uint16_t refCount);
};

struct alignas(16) AttribDataTransitSyncEvents
    : AttribDataFixed<AttribDataTransitSyncEvents, ATTRIB_TYPE_TRANSIT_SYNC_EVENTS> {
    // A float, so it can count part of an event: 2.5 is two events and half of the next.
    float m_transitionEventCount;
    // Stored ahead of m_reversed, the opposite of the argument order: init(r, 2.0f, true, false,
    // 0) describes a reversed transition that is not completed.
    uint8_t m_completed;
    uint8_t m_reversed;
    // Note the order: the first flag is the reversed one.
    [[nodiscard]] static AttribDataTransitSyncEvents* init(QVP::Memory::Resource& r, float transitionEventCount,
                                                           bool reversed, bool completed, uint16_t refCount);
    [[nodiscard]] static AttribDataTransitSyncEvents* create(QVP::MemoryAllocator* a, float transitionEventCount,
                                                             bool reversed, bool completed, uint16_t refCount);
    static AttribDataHandle create(QVP::MemoryAllocator* a, uint16_t refCount = 0);
};

struct alignas(16) AttribDataPlaybackPosInit
    : AttribDataFixed<AttribDataPlaybackPosInit, ATTRIB_TYPE_PLAYBACK_POS_INIT> {
    uint8_t m_initWithDurationFraction;
    // How this is read depends on m_initWithDurationFraction, so change the two together.
    float m_startValue;
    // Signed, unlike the unsigned track counts and offsets elsewhere, so a negative value can be
    // stored.
    int32_t m_adjustStartEventIndex;
    [[nodiscard]] static AttribDataPlaybackPosInit* init(QVP::Memory::Resource& r, bool initWithDurationFraction,
                                                         float startValue, int32_t adjustStartEventIndex,
                                                         uint16_t refCount);
    [[nodiscard]] static AttribDataPlaybackPosInit* create(QVP::MemoryAllocator* a, bool initWithDurationFraction,
                                                           float startValue, int32_t adjustStartEventIndex,
                                                           uint16_t refCount);
};

// A sync event track as an attribute (run time only).
struct alignas(16) AttribDataSyncEventTrack : AttribDataFixed<AttribDataSyncEventTrack, ATTRIB_TYPE_SYNC_EVENT_TRACK> {
    // Held by value, not through an offset, so the attribute's size does not depend on how many
    // events the track has.
    EventTrackSync m_syncEventTrack;
    // init takes no track and no offset, so whoever creates the attribute fills in both fields
    // afterwards.
    uint32_t m_startEventOffset;
    // An empty track (every byte zero).
    [[nodiscard]] static AttribDataSyncEventTrack* init(QVP::Memory::Resource& r, uint16_t refCount);
    static AttribDataHandle create(QVP::MemoryAllocator* a, uint16_t refCount = 0);
};

} // namespace KX
