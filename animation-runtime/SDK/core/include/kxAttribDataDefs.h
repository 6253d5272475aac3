// Fixed-size definition attributes of the nodes: stored in a network
// definition under the node-specific semantics and located in place. Their
// stored layout is exactly this one; locate checks the size and the type.
#pragma once

#include "QVVector3.h"
#include "kxAttribDataFixed.h"

namespace KX {

// The part of a source animation a clip node plays.
struct alignas(16) AttribDataSourceAnimClipInfo
    : AttribDataFixed<AttribDataSourceAnimClipInfo, ATTRIB_TYPE_SOURCE_ANIM_CLIP_INFO> {
    float m_clipStartFraction;
    float m_clipEndFraction;
    float m_clipRangeFraction;
    float m_clipDuration;
    float m_clipValueA;
    float m_clipStartTime;
    float m_clipValueB;

    // Arguments in the stored order of the tools: start, end, range,
    // duration, start time, the value at 40, the value at 32.
    static AttribDataSourceAnimClipInfo* init(QVP::Memory::Resource& r, float startFraction, float endFraction,
                                              float rangeFraction, float duration, float startTime, float valueB,
                                              float valueA, uint16_t refCount);
    // The sample time of a position t seconds into the clip.
    float sampleTime(float t, bool backwards) const
    {
        return backwards ? m_clipStartTime + (m_clipDuration - t) : m_clipStartTime + t;
    }
};
static_assert(sizeof(AttribDataSourceAnimClipInfo) == 48);

// The trajectory channel's transform at the clip's start and end.
struct alignas(16) AttribDataTrajectorySamplingInfo
    : AttribDataFixed<AttribDataTrajectorySamplingInfo, ATTRIB_TYPE_TRAJECTORY_CHANNEL_SAMPLING_INFO> {
    QVP::Vector3 m_startPos;
    QVP::Quat m_startAtt;
    QVP::Vector3 m_endPos;
    QVP::Quat m_endAtt;

    static AttribDataTrajectorySamplingInfo* init(QVP::Memory::Resource& r, const QVP::Vector3& startPos,
                                                  const QVP::Vector3& endPos, const QVP::Quat& startAtt,
                                                  const QVP::Quat& endAtt, uint16_t refCount);
};
static_assert(sizeof(AttribDataTrajectorySamplingInfo) == 80);

// The closest-animation node's set-up.
struct alignas(16) AttribDataClosestAnimSetup
    : AttribDataFixed<AttribDataClosestAnimSetup, ATTRIB_TYPE_CLOSEST_ANIM_SETUP> {
    QVP::Vector3 m_upAxis;
    float m_weighting;
    uint8_t m_useVelocity;
    uint8_t m_alignRootRotations;
    uint8_t m_padding[2];
    float m_blendDurationFraction;
    float m_angleLimit;
    float m_defaultVelocityScale;

    // Up (0, 1, 0), weighting 0, no velocity, aligned roots, no blend,
    // angle limit pi, velocity scale 0.
    static AttribDataClosestAnimSetup* init(QVP::Memory::Resource& r, uint16_t refCount);
};
static_assert(sizeof(AttribDataClosestAnimSetup) == 64);

struct alignas(16) AttribDataFloatOperation : AttribDataFixed<AttribDataFloatOperation, ATTRIB_TYPE_FLOAT_OPERATION> {
    enum OperationType : uint32_t { kSine, kCosine, kTangent, kExponential, kLog, kSquareRoot, kAbsolute };
    uint32_t m_operation;
    static AttribDataFloatOperation* init(QVP::Memory::Resource& r, uint32_t operation, uint16_t refCount);
    static AttribDataHandle create(QVP::MemoryAllocator* a); // operation 0
};

struct alignas(16) AttribData2FloatOperation
    : AttribDataFixed<AttribData2FloatOperation, ATTRIB_TYPE_2_FLOAT_OPERATION> {
    enum OperationType : uint32_t { kMultiply, kAdd, kDivide, kSubtract, kMinimum, kMaximum };
    uint32_t m_operation;
    static AttribData2FloatOperation* init(QVP::Memory::Resource& r, uint32_t operation, uint16_t refCount);
    static AttribDataHandle create(QVP::MemoryAllocator* a);
};

struct alignas(16) AttribDataSmoothFloatOperation
    : AttribDataFixed<AttribDataSmoothFloatOperation, ATTRIB_TYPE_SMOOTH_FLOAT_OPERATION> {
    float m_value; // definition: smoothing time in seconds; state: current rate of change
    static AttribDataSmoothFloatOperation* init(QVP::Memory::Resource& r, float value, uint16_t refCount);
    static AttribDataHandle create(QVP::MemoryAllocator* a);
};

struct alignas(16) AttribDataSwitchDef : AttribDataFixed<AttribDataSwitchDef, ATTRIB_TYPE_SWITCH_DEF> {
    uint8_t m_evaluateFlag;
    uint8_t m_switchAtCycleEnd;
    static AttribDataSwitchDef* init(QVP::Memory::Resource& r, bool evaluateFlag, bool switchAtCycleEnd,
                                     uint16_t refCount);
};

static_assert(sizeof(AttribDataFloatOperation) == 32 && sizeof(AttribData2FloatOperation) == 32 &&
              sizeof(AttribDataSmoothFloatOperation) == 32 && sizeof(AttribDataSwitchDef) == 32);

} // namespace KX
