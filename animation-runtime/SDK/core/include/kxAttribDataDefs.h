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
    [[nodiscard]] static AttribDataSourceAnimClipInfo* init(QVP::Memory::Resource& r, float startFraction,
                                                            float endFraction, float rangeFraction, float duration,
                                                            float startTime, float valueB, float valueA,
                                                            uint16_t refCount);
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

    [[nodiscard]] static AttribDataTrajectorySamplingInfo* init(QVP::Memory::Resource& r, const QVP::Vector3& startPos,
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
    [[nodiscard]] static AttribDataClosestAnimSetup* init(QVP::Memory::Resource& r, uint16_t refCount);
};
static_assert(sizeof(AttribDataClosestAnimSetup) == 64);

// Whether there is a set-up and it aligns the children's root rotations.
inline bool blendsRoot(const AttribDataClosestAnimSetup* s) { return s && s->m_alignRootRotations; }

struct alignas(16) AttribDataFloatOperation : AttribDataFixed<AttribDataFloatOperation, ATTRIB_TYPE_FLOAT_OPERATION> {
    enum OperationType : uint32_t { kSine, kCosine, kTangent, kExponential, kLog, kSquareRoot, kAbsolute };
    uint32_t m_operation;
    [[nodiscard]] static AttribDataFloatOperation* init(QVP::Memory::Resource& r, uint32_t operation,
                                                        uint16_t refCount);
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
    [[nodiscard]] static AttribDataSmoothFloatOperation* init(QVP::Memory::Resource& r, float value, uint16_t refCount);
    static AttribDataHandle create(QVP::MemoryAllocator* a);
};

struct alignas(16) AttribDataSwitchDef : AttribDataFixed<AttribDataSwitchDef, ATTRIB_TYPE_SWITCH_DEF> {
    uint8_t m_evaluateFlag;
    uint8_t m_switchAtCycleEnd;
    [[nodiscard]] static AttribDataSwitchDef* init(QVP::Memory::Resource& r, bool evaluateFlag, bool switchAtCycleEnd,
                                                   uint16_t refCount);
};

static_assert(sizeof(AttribDataFloatOperation) == 32 && sizeof(AttribData2FloatOperation) == 32 &&
              sizeof(AttribDataSmoothFloatOperation) == 32 && sizeof(AttribDataSwitchDef) == 32);

// The noise operator's definition: three tables of pseudo-random values in
// 0..1 (7, 19 and 31 floats at bytes 48, 76 and 152, their offsets stored
// at 28, 32 and 36) and a random time offset.
struct alignas(16) AttribDataNoiseGenDef : AttribData {
    static constexpr uint16_t sm_type = ATTRIB_TYPE_NOISE_GEN_DEF;
    static constexpr uint32_t kSize = 288;
    static constexpr uint32_t kTableSizes[3] = {7, 19, 31};
    static constexpr uint32_t kTableOffsets[3] = {48, 76, 152};

    uint32_t m_flags;
    float m_noiseSawFrequency;
    float m_timeOffset;
    uint32_t m_tables[3]; // offsets from the attribute
    uint8_t m_pad[8];
    float m_tableData[(kSize - 48) / 4];

    float* getTable(uint32_t i) { return reinterpret_cast<float*>(bytes() + m_tables[i]); }
    const float* getTable(uint32_t i) const { return reinterpret_cast<const float*>(bytes() + m_tables[i]); }

    static QVP::Memory::Format getMemoryRequirements() { return QVP::Memory::Format(kSize, kAlignment); }
    // Fills the tables, then the time offset, from the runtime's seeded generator.
    [[nodiscard]] static AttribDataNoiseGenDef* init(QVP::Memory::Resource& r, uint32_t flags, float frequency,
                                                     uint16_t refCount);
    static void fillTables(float* table1, float* table2, float* table3);
    // False when a table lies outside size bytes.
    [[nodiscard]] static bool locate(AttribData* data, uint32_t size);
    [[nodiscard]] static bool dislocate(AttribData* data) { return data != nullptr; }
    static bool relocate(AttribData* data);
};
static_assert(sizeof(AttribDataNoiseGenDef) == AttribDataNoiseGenDef::kSize);

// The ray-cast operator's definition.
struct alignas(16) AttribDataRayCastDef : AttribDataFixed<AttribDataRayCastDef, ATTRIB_TYPE_RAY_CAST_DEF> {
    QVP::Vector3 m_rayStart;
    QVP::Vector3 m_rayDelta;
    uint8_t m_useLocalOrientation;
    uint8_t m_outputHitDistance;
    uint8_t m_outputHitPosition;
    uint8_t m_outputHitNormal;
    uint8_t m_outputHitAngleA;
    uint8_t m_outputHitAngleB;

    [[nodiscard]] static AttribDataRayCastDef* init(QVP::Memory::Resource& r, bool useLocalOrientation,
                                                    const QVP::Vector3& rayStart, const QVP::Vector3& rayDelta,
                                                    bool hitDistance, bool hitPosition, bool hitNormal, bool hitAngleA,
                                                    bool hitAngleB, uint16_t refCount);
};
static_assert(sizeof(AttribDataRayCastDef) == 64);

class NodeInitDataArray;

// The transition node's definition; the destination's node-init data, when
// any, is a stored array at an offset from the attribute (0 for none).
struct alignas(16) AttribDataTransitDef : AttribDataFixed<AttribDataTransitDef, ATTRIB_TYPE_TRANSIT_DEF> {
    enum InitDestStartPointMethod : uint32_t {
        kStartFraction = 0,
        kStartSyncEventPlusSourceFraction = 1,
        kStartSyncEvent = 2,
        kSourceSyncEventPos = 3,
        kStartSyncEventPlusSourceIndex = 4,
    };
    float m_duration;
    uint32_t m_destinationInitMethod;
    float m_destinationStartFraction;
    float m_destinationStartSyncEvent;
    uint8_t m_deadBlendFlag;
    uint8_t m_pad0[3];
    uint32_t m_deadBlendValue;
    uint8_t m_freezeSource;
    uint8_t m_freezeDestination;
    uint8_t m_reversible;
    uint8_t m_pad1;
    uint16_t m_reverseInputCPConnection;
    uint16_t m_pad2;
    uint32_t m_nodeInitData;
    uint8_t m_pad3[12];

    // Null when there is none.
    NodeInitDataArray* getNodeInitData() const;
    [[nodiscard]] static AttribDataTransitDef* init(QVP::Memory::Resource& r, float duration, uint32_t method,
                                                    float startFraction, float startSyncEvent, bool reversible,
                                                    uint16_t reverseNode, bool deadBlendFlag, uint32_t deadBlendValue,
                                                    bool freezeSource, bool freezeDestination, uint16_t refCount);
    [[nodiscard]] static AttribDataTransitDef* create(QVP::MemoryAllocator* a, float duration, uint32_t method,
                                                      float startFraction, float startSyncEvent, bool reversible,
                                                      uint16_t reverseNode, bool deadBlendFlag, uint32_t deadBlendValue,
                                                      bool freezeSource, bool freezeDestination, uint16_t refCount);
    // Also locates the node-init data, which must lie within size bytes.
    [[nodiscard]] static bool locate(AttribData* data, uint32_t size);
    [[nodiscard]] static bool dislocate(AttribData* data);
};
static_assert(sizeof(AttribDataTransitDef) == 64);

// The sync-event transition's definition.
struct alignas(16) AttribDataTransitSyncEventsDef
    : AttribDataFixed<AttribDataTransitSyncEventsDef, ATTRIB_TYPE_TRANSIT_SYNC_EVENTS_DEF> {
    float m_durationInEvents;
    uint32_t m_destinationStartEventOffset;
    uint32_t m_destinationStartEventIndex;
    uint8_t m_usingDestinationStartEventIndex;
    uint8_t m_transitFlag;
    uint8_t m_pad0[2];
    uint32_t m_transitValue;
    uint8_t m_reversible;
    uint8_t m_pad1;
    uint16_t m_reverseInputCPConnection;
    uint32_t m_nodeInitData;
    uint8_t m_pad2[4];

    NodeInitDataArray* getNodeInitData() const;
    [[nodiscard]] static AttribDataTransitSyncEventsDef* init(QVP::Memory::Resource& r, float durationInEvents,
                                                              uint32_t startEventOffset, uint32_t startEventIndex,
                                                              bool usingStartEventIndex, bool reversible,
                                                              uint16_t reverseNode, bool transitFlag,
                                                              uint32_t transitValue, uint16_t refCount);
    [[nodiscard]] static AttribDataTransitSyncEventsDef* create(QVP::MemoryAllocator* a, float durationInEvents,
                                                                uint32_t startEventOffset, uint32_t startEventIndex,
                                                                bool usingStartEventIndex, bool reversible,
                                                                uint16_t reverseNode, bool transitFlag,
                                                                uint32_t transitValue, uint16_t refCount);
    [[nodiscard]] static bool locate(AttribData* data, uint32_t size);
    [[nodiscard]] static bool dislocate(AttribData* data);
};
static_assert(sizeof(AttribDataTransitSyncEventsDef) == 48);

} // namespace KX
