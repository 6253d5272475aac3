// The common headers of a located clip and of its trajectory source, through
// which the runtime samples a clip without knowing its format.
//
// Clips are plain bytes loaded from files, so the function slots hold small
// ids, never pointers: locate writes the format's id into the slot at 4 and
// the dispatching members below look the format's functions up by it. An
// unlocated header (id 0 or unknown) answers nothing: no output is written,
// durations and counts are 0, sources and tables null.
#pragma once

#include "QVBuffer.h"
#include "QVStringTable.h"
#include "QVVector3.h"

#include <cstdint>

namespace QVP {
class MemoryAllocator;
}

namespace KX {

class AnimRigDef;
class RigToAnimMap;
class AnimSourceBase;
class TrajectorySourceBase;

// The ids the function slots hold; ZNA, ZNB and ZNC equal the format ids the
// host registers them with.
enum AnimFormatId : uint32_t {
    kAnimFormatNone = 0,
    kAnimFormatZND = 1,
    kAnimFormatZNA = 2,
    kAnimFormatZNB = 3,
    kAnimFormatZNC = 4,
};

struct AnimSourceFunctionTable {
    void (*computeAtTime)(const AnimSourceBase* source, float time, const AnimRigDef* rig, const RigToAnimMap* map,
                          uint32_t outputSubsetSize, const uint16_t* outputSubset, QVP::DataBuffer* out,
                          QVP::MemoryAllocator* allocator);
    void (*computeAtTimeSingleTransform)(const AnimSourceBase* source, float time, uint32_t rigChannel,
                                         const AnimRigDef* rig, const RigToAnimMap* map, QVP::Vector3* pos,
                                         QVP::Quat* quat, QVP::MemoryAllocator* allocator);
    float (*getDuration)(const AnimSourceBase* source);
    uint32_t (*getNumChannelSets)(const AnimSourceBase* source);
    const TrajectorySourceBase* (*getTrajectorySource)(const AnimSourceBase* source);
    const QVP::StringTable* (*getChannelNameTable)(const AnimSourceBase* source);
};

class AnimSourceBase {
public:
    static constexpr uint32_t kHeaderSize = 16;

    // The format's table for a located clip; null otherwise.
    const AnimSourceFunctionTable* getFunctionTable() const;

    void animComputeAtTime(float time, const AnimRigDef* rig, const RigToAnimMap* map, uint32_t outputSubsetSize,
                           const uint16_t* outputSubset, QVP::DataBuffer* out, QVP::MemoryAllocator* allocator) const;
    void animComputeAtTimeSingleTransform(float time, uint32_t rigChannel, const AnimRigDef* rig,
                                          const RigToAnimMap* map, QVP::Vector3* pos, QVP::Quat* quat,
                                          QVP::MemoryAllocator* allocator) const;
    float animGetDuration() const;
    uint32_t animGetNumChannelSets() const;
    const TrajectorySourceBase* animGetTrajectorySourceData() const;
    const QVP::StringTable* animGetChannelNameTable() const;

    uint32_t getFormatId() const { return m_functionTableId; }
    uint32_t getWord8() const { return m_word8; }
    uint32_t getWord12() const { return m_word12; }

    // The header has no references: these do nothing.
    bool locate() { return true; }
    bool dislocate() { return true; }

protected:
    void setFormatId(uint32_t id) { m_functionTableId = id; }

    uint32_t m_unused;
    uint32_t m_functionTableId;
    uint32_t m_word8;
    uint32_t m_word12;
};
static_assert(sizeof(AnimSourceBase) == AnimSourceBase::kHeaderSize);

class TrajectorySourceBase {
public:
    static constexpr uint32_t kHeaderSize = 16;

    // The root transform at time; false, outputs unchanged, when the source
    // is not located.
    bool computeTrajectoryTransformAtTime(float time, QVP::Quat& orientation, QVP::Vector3& position) const;

    uint32_t getFormatId() const { return m_computeFnId; }
    uint32_t getWord8() const { return m_word8; }
    uint32_t getWord12() const { return m_word12; }

protected:
    void setFormatId(uint32_t id) { m_computeFnId = id; }

    uint32_t m_unused;
    uint32_t m_computeFnId;
    uint32_t m_word8;
    uint32_t m_word12;
};
static_assert(sizeof(TrajectorySourceBase) == TrajectorySourceBase::kHeaderSize);

// Frame position of a time: frame = x toward zero (NaN and negatives give
// 0), t = x - frame. Shared by every format.
struct FramePos {
    uint32_t frame;
    float t;
};
FramePos framePosAtTime(float time, float sampleFrequency);

} // namespace KX
