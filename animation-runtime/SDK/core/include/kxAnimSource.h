// The common frame of every clip format: the 16-byte header a located clip
// starts with, through which the runtime samples a clip without knowing its
// format, the header of a clip's trajectory source, and the two attribute
// types through which a network definition refers to clips.
//
// A clip is plain data read from a file, so its header cannot carry a
// pointer: the word at offset 4 holds the id of the format's function table
// (of the trajectory's compute function), given out by the small registries
// below. A format's locate sets it; a header whose id names no table answers
// every call with "nothing" instead of calling through it.
#pragma once

#include "QVMemory.h"
#include "QVVector3.h"
#include "kxAttribDataFixed.h"

#include <cstdint>

namespace QVP {
class DataBuffer;
class MemoryAllocator;
class StringTable;
} // namespace QVP

namespace KX {

class AnimRigDef;
class RigToAnimMap;
class AnimSourceBase;
class TrajectorySourceBase;

// The six functions of a clip format, each taking the clip first.
struct AnimSourceFunctionTable {
    void (*computeAtTime)(const AnimSourceBase* source, float time, const AnimRigDef* rig,
                          const RigToAnimMap* rigToAnimMap, uint32_t outputSubsetSize, const uint16_t* outputSubset,
                          QVP::DataBuffer* outputTransformBuffer, QVP::MemoryAllocator* allocator);
    void (*computeAtTimeSingleTransform)(const AnimSourceBase* source, float time, uint32_t rigChannelIndex,
                                         const AnimRigDef* rig, const RigToAnimMap* rigToAnimMap,
                                         QVP::Vector3* position, QVP::Quat* orientation,
                                         QVP::MemoryAllocator* allocator);
    float (*getDuration)(const AnimSourceBase* source);
    uint32_t (*getNumChannelSets)(const AnimSourceBase* source);
    const TrajectorySourceBase* (*getTrajectorySourceData)(const AnimSourceBase* source);
    const QVP::StringTable* (*getChannelNameTable)(const AnimSourceBase* source);
};

using ComputeTrajectoryTransformFn = void (*)(const TrajectorySourceBase* source, float time, QVP::Quat& orientation,
                                              QVP::Vector3& position);

class AnimSourceBase {
public:
    static constexpr uint32_t kHeaderSize = 16;
    static constexpr uint32_t kMaxFunctionTables = 16;

    // The id of table, adding it the first time it is seen; 0 when the
    // registry is full. Ids are 1-based and kept for the life of the process
    // (tables are static data of the formats), so starting the runtime again
    // never fills it.
    static uint32_t registerFunctionTable(const AnimSourceFunctionTable* table);
    // Null for 0 and for ids never given out.
    static const AnimSourceFunctionTable* getFunctionTable(uint32_t id);

    // The header has no references: false only when the header does not fit
    // in size bytes or is not 4-aligned. Every format's locate calls this
    // first and its dislocate calls dislocate last.
    [[nodiscard]] bool locate(uint32_t size) const;
    bool dislocate() { return true; }

    // Installs the format's table (what the format's locate does); false
    // when the table registry is full.
    [[nodiscard]] bool setFunctionTable(const AnimSourceFunctionTable* table);
    const AnimSourceFunctionTable* functionTable() const { return getFunctionTable(m_functionTableId); }

    // Dispatch through the installed table. Without a table (or entry):
    // animComputeAtTime is false and leaves the buffer alone, the queries
    // answer 0 or null.
    [[nodiscard]] bool animComputeAtTime(float time, const AnimRigDef* rig, const RigToAnimMap* rigToAnimMap,
                                         uint32_t outputSubsetSize, const uint16_t* outputSubset,
                                         QVP::DataBuffer* outputBuffer, QVP::MemoryAllocator* allocator) const;
    [[nodiscard]] bool animComputeAtTimeSingleTransform(float time, uint32_t rigChannelIndex, const AnimRigDef* rig,
                                                        const RigToAnimMap* rigToAnimMap, QVP::Vector3* position,
                                                        QVP::Quat* orientation, QVP::MemoryAllocator* allocator) const;
    float animGetDuration() const;
    uint32_t animGetNumChannelSets() const;
    const TrajectorySourceBase* animGetTrajectorySourceData() const;
    const QVP::StringTable* animGetChannelNameTable() const;

    uint32_t m_header0;         // not read by the runtime
    uint32_t m_functionTableId; // 0 until a format's locate installs its table
    uint32_t m_word0;           // copied into source-animation attributes
    uint32_t m_word1;
};
static_assert(sizeof(AnimSourceBase) == AnimSourceBase::kHeaderSize);

class TrajectorySourceBase {
public:
    static constexpr uint32_t kHeaderSize = 16;
    static constexpr uint32_t kMaxComputeFns = 16;

    // As for the clip function tables: find-or-add, 1-based, 0 when full.
    static uint32_t registerComputeFn(ComputeTrajectoryTransformFn fn);
    static ComputeTrajectoryTransformFn getComputeFn(uint32_t id);

    [[nodiscard]] bool locate(uint32_t size) const;
    // False when the registry is full. clearComputeFn is what the ZNA, ZNB and
    // ZND trajectory dislocates do.
    [[nodiscard]] bool setComputeFn(ComputeTrajectoryTransformFn fn);
    void clearComputeFn() { m_computeFnId = 0; }

    // False, outputs untouched, when no compute function is installed.
    [[nodiscard]] bool computeTrajectoryTransformAtTime(float time, QVP::Quat& orientation,
                                                        QVP::Vector3& position) const;

    uint32_t m_header0;
    uint32_t m_computeFnId;
    uint32_t m_word0; // copied into trajectory-source attributes
    uint32_t m_word1;
};
static_assert(sizeof(TrajectorySourceBase) == TrajectorySourceBase::kHeaderSize);

// Attribute type 22, 48 bytes. Stored: offset 28 the clip's format id, 32
// the animation id. Located: 28 holds the index of that format's registry
// entry; the bound clip is kept in the otherwise unused bytes 40 to 47
// (bytes 16 to 19 of the 32-bit layout are cleared by locate and not used).
struct alignas(16) AttribDataSourceAnim : AttribDataFixed<AttribDataSourceAnim, ATTRIB_TYPE_SOURCE_ANIM> {
    uint32_t m_storedClipWord;
    uint32_t m_clipWord0;
    uint32_t m_clipWord1;
    uint32_t m_formatIndex; // stored: format id; located: registry index
    uint32_t m_animId;
    uint32_t m_unused;
    AnimSourceBase* m_anim;

    // Lays the attribute out (type 22, no clip, stored form); reference count
    // and allocator are the caller's. Null when the resource has no room.
    [[nodiscard]] static AttribDataSourceAnim* init(QVP::Memory::Resource& resource, uint32_t formatId,
                                                    uint32_t animId);
    // Binds a clip; with a clip also copies its two header words, with null
    // they keep their values.
    bool setAnimation(AnimSourceBase* anim);
    AnimSourceBase* getAnimation() const { return m_anim; }

    // False when the attribute does not fit or its format id has no
    // registry entry (sampling could not reach the format then).
    [[nodiscard]] static bool locate(AttribData* data, uint32_t size);
    // False when the index names no registry entry.
    [[nodiscard]] static bool dislocate(AttribData* data);
};
static_assert(sizeof(AttribDataSourceAnim) == 48);

// Attribute type 24, 32 bytes. The bound source is kept at 16 to 23, so the
// two copied words sit at 24 and 28 in the located form.
struct alignas(16) AttribDataTrajectorySource
    : AttribDataFixed<AttribDataTrajectorySource, ATTRIB_TYPE_TRAJECTORY_SOURCE> {
    const TrajectorySourceBase* m_source;
    uint32_t m_word0;
    uint32_t m_word1;

    [[nodiscard]] static AttribDataTrajectorySource* init(QVP::Memory::Resource& resource,
                                                          const TrajectorySourceBase* source);
    // With a source copies its words, with null clears them.
    void setTrajectorySource(const TrajectorySourceBase* source);
    const TrajectorySourceBase* getTrajectorySource() const { return m_source; }

    // Clears the source; dislocate leaves the attribute as it is.
    [[nodiscard]] static bool locate(AttribData* data, uint32_t size);
};
static_assert(sizeof(AttribDataTrajectorySource) == 32);

// The format registry's locate and dislocate entries of a clip format T
// (a class with locate(size) and dislocate()); a null source does nothing.
template <class T> bool locateSourceAs(AnimSourceBase* source, uint32_t size)
{
    return source && static_cast<T*>(source)->locate(size);
}
template <class T> void dislocateSourceAs(AnimSourceBase* source)
{
    if (source)
        static_cast<T*>(source)->dislocate();
}

} // namespace KX
