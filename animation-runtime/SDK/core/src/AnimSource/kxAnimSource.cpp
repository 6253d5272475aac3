/*
 * Gives clips and trajectory sources their format's functions without keeping pointers in their
 * bytes. Functions are registered in two fixed-capacity arrays shared by the whole process, and a
 * header stores only the resulting id. Each dispatching call turns that id back into a function,
 * so an id must be set before the call can reach a format. The attribute records at the end attach
 * a clip or source to attribute data and swap its stored form for its located form.
 */
#include "kxAnimSource.h"

#include "kxManager.h"

namespace KX {

namespace {
const AnimSourceFunctionTable* gFunctionTables[AnimSourceBase::kMaxFunctionTables];
uint32_t gNumFunctionTables = 0;
ComputeTrajectoryTransformFn gComputeFns[TrajectorySourceBase::kMaxComputeFns];
uint32_t gNumComputeFns = 0;

// Ids are the slot index plus one, which leaves 0 to mean failure: a null entry or a full table.
// With one entry present, a new one goes to slot 1 and gets id 2, while registering the first
// again returns 1. That reuse lets any number of clips of one format share a slot. Nothing here
// removes or moves entries, so an id stays valid once given.
template <typename T> uint32_t findOrAdd(T* table, uint32_t& count, uint32_t capacity, T entry)
{
    if (!entry)
        return 0;
    for (uint32_t i = 0; i < count; ++i)
        if (table[i] == entry)
            return i + 1;
    if (count >= capacity)
        return 0;
    table[count++] = entry;
    return count;
}
} // namespace

uint32_t AnimSourceBase::registerFunctionTable(const AnimSourceFunctionTable* table)
{
    return findOrAdd(gFunctionTables, gNumFunctionTables, kMaxFunctionTables, table);
}

const AnimSourceFunctionTable* AnimSourceBase::getFunctionTable(uint32_t id)
{
    // The id comes from a record's bytes and can hold any value, so both ends are tested before
    // indexing; without the lower test, 0 would wrap to the largest index.
    return id >= 1 && id <= gNumFunctionTables ? gFunctionTables[id - 1] : nullptr;
}

// Tests only that the header fits and is 4-byte aligned. It writes no id, so a format still has to
// set its functions afterwards.
bool AnimSourceBase::locate(uint32_t size) const { return size >= kHeaderSize && QVP::isAligned(this, 4); }

bool AnimSourceBase::setFunctionTable(const AnimSourceFunctionTable* table)
{
    const uint32_t id = registerFunctionTable(table);
    // On failure the header keeps the id it had.
    if (id == 0)
        return false;
    m_functionTableId = id;
    return true;
}

bool AnimSourceBase::animComputeAtTime(float time, const AnimRigDef* rig, const RigToAnimMap* rigToAnimMap,
                                       uint32_t outputSubsetSize, const uint16_t* outputSubset,
                                       QVP::DataBuffer* outputBuffer, QVP::MemoryAllocator* allocator) const
{
    const AnimSourceFunctionTable* t = functionTable();
    if (!t || !t->computeAtTime)
        return false;
    t->computeAtTime(this, time, rig, rigToAnimMap, outputSubsetSize, outputSubset, outputBuffer, allocator);
    // True means the format's function was called, not that a pose was written: the ZNA one
    // returns early for a null map or a non-zero subset size.
    return true;
}

bool AnimSourceBase::animComputeAtTimeSingleTransform(float time, uint32_t rigChannelIndex, const AnimRigDef* rig,
                                                      const RigToAnimMap* rigToAnimMap, QVP::Vector3* position,
                                                      QVP::Quat* orientation, QVP::MemoryAllocator* allocator) const
{
    const AnimSourceFunctionTable* t = functionTable();
    if (!t || !t->computeAtTimeSingleTransform)
        return false;
    t->computeAtTimeSingleTransform(this, time, rigChannelIndex, rig, rigToAnimMap, position, orientation, allocator);
    return true;
}

float AnimSourceBase::animGetDuration() const
{
    const AnimSourceFunctionTable* t = functionTable();
    // A clip without a usable table gives the same 0 as one whose duration is 0.
    return t && t->getDuration ? t->getDuration(this) : 0.0f;
}

uint32_t AnimSourceBase::animGetNumChannelSets() const
{
    const AnimSourceFunctionTable* t = functionTable();
    return t && t->getNumChannelSets ? t->getNumChannelSets(this) : 0;
}

const TrajectorySourceBase* AnimSourceBase::animGetTrajectorySourceData() const
{
    const AnimSourceFunctionTable* t = functionTable();
    return t && t->getTrajectorySourceData ? t->getTrajectorySourceData(this) : nullptr;
}

const QVP::StringTable* AnimSourceBase::animGetChannelNameTable() const
{
    const AnimSourceFunctionTable* t = functionTable();
    return t && t->getChannelNameTable ? t->getChannelNameTable(this) : nullptr;
}

uint32_t TrajectorySourceBase::registerComputeFn(ComputeTrajectoryTransformFn fn)
{
    return findOrAdd(gComputeFns, gNumComputeFns, kMaxComputeFns, fn);
}

ComputeTrajectoryTransformFn TrajectorySourceBase::getComputeFn(uint32_t id)
{
    return id >= 1 && id <= gNumComputeFns ? gComputeFns[id - 1] : nullptr;
}

bool TrajectorySourceBase::locate(uint32_t size) const { return size >= kHeaderSize && QVP::isAligned(this, 4); }

bool TrajectorySourceBase::setComputeFn(ComputeTrajectoryTransformFn fn)
{
    const uint32_t id = registerComputeFn(fn);
    if (id == 0)
        return false;
    m_computeFnId = id;
    return true;
}

bool TrajectorySourceBase::computeTrajectoryTransformAtTime(float time, QVP::Quat& orientation,
                                                            QVP::Vector3& position) const
{
    ComputeTrajectoryTransformFn fn = getComputeFn(m_computeFnId);
    // Tested before the call, so both outputs keep the caller's values when the id names no
    // function.
    if (!fn)
        return false;
    fn(this, time, orientation, position);
    return true;
}

AttribDataSourceAnim* AttribDataSourceAnim::init(QVP::Memory::Resource& resource, uint32_t formatId, uint32_t animId)
{
    AttribDataSourceAnim* a = place(resource, 0);
    if (!a)
        return nullptr;
    a->m_formatIndex = formatId;
    a->m_animId = animId;
    return a;
}

// Detaching with null keeps the two words of the last clip, unlike setTrajectorySource, which
// zeroes its copies.
bool AttribDataSourceAnim::setAnimation(AnimSourceBase* anim)
{
    m_anim = anim;
    if (anim) {
        m_clipWord0 = anim->m_word0;
        m_clipWord1 = anim->m_word1;
    }
    return true;
}

bool AttribDataSourceAnim::locate(AttribData* data, uint32_t size)
{
    if (!AttribDataFixed::locate(data, size))
        return false;
    auto* a = static_cast<AttribDataSourceAnim*>(data);
    uint32_t index = 0;
    if (!Manager::findAnimationFormatRegistryEntryIndex(a->m_formatIndex, index))
        return false;
    // The field changes meaning here, from the stored format type to an index into the registry.
    // Locating twice without dislocate between would look up an index as if it were a type.
    a->m_formatIndex = index;
    a->m_storedClipWord = 0;
    // Bytes from storage cannot hold a usable address, so the clip has to be attached again after
    // locating.
    a->m_anim = nullptr;
    return true;
}

bool AttribDataSourceAnim::dislocate(AttribData* data)
{
    auto* a = static_cast<AttribDataSourceAnim*>(data);
    // The index must be resolved before the field is overwritten; if it names no entry, the record
    // is left as it was.
    const Manager::AnimationFormatRegistryEntry* e = Manager::getAnimationFormatRegistryEntry(a->m_formatIndex);
    if (!e)
        return false;
    a->m_formatIndex = e->m_formatType;
    // No address outlives the located form in the record's bytes.
    a->m_anim = nullptr;
    return true;
}

AttribDataTrajectorySource* AttribDataTrajectorySource::init(QVP::Memory::Resource& resource,
                                                             const TrajectorySourceBase* source)
{
    AttribDataTrajectorySource* a = place(resource, 0);
    if (a)
        a->m_source = source;
    return a;
}

void AttribDataTrajectorySource::setTrajectorySource(const TrajectorySourceBase* source)
{
    m_source = source;
    m_word0 = source ? source->m_word0 : 0;
    m_word1 = source ? source->m_word1 : 0;
}

bool AttribDataTrajectorySource::locate(AttribData* data, uint32_t size)
{
    if (!AttribDataFixed::locate(data, size))
        return false;
    // Only the pointer is reset; the words copied from the source stay as stored.
    static_cast<AttribDataTrajectorySource*>(data)->m_source = nullptr;
    return true;
}

} // namespace KX
