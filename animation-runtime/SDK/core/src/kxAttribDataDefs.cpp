/*
 * Builds attribute records in caller-supplied memory and checks those that arrive as stored
 * blocks. The usual path is that create obtains memory and runs init, which places the header and
 * then fills the fields. Stored blocks go through locate instead. Most records are a fixed struct,
 * but the noise record carries three tables behind it and the two transition records can refer to
 * node-init data, in both cases by offset from the record's start.
 */
#include "kxAttribDataDefs.h"

#include "kxNodeInitData.h"
#include "kxRandom.h"

#include <cstdlib>
#include <cstring>

namespace KX {

// A failed placement returns null before any field is written. Note that valueB comes before
// valueA; both are floats, so a swapped call would still compile.
AttribDataSourceAnimClipInfo* AttribDataSourceAnimClipInfo::init(QVP::Memory::Resource& r, float startFraction,
                                                                 float endFraction, float rangeFraction, float duration,
                                                                 float startTime, float valueB, float valueA,
                                                                 uint16_t refCount)
{
    AttribDataSourceAnimClipInfo* a = place(r, refCount);
    if (!a)
        return nullptr;
    a->m_clipStartFraction = startFraction;
    a->m_clipEndFraction = endFraction;
    a->m_clipRangeFraction = rangeFraction;
    a->m_clipDuration = duration;
    a->m_clipStartTime = startTime;
    a->m_clipValueB = valueB;
    a->m_clipValueA = valueA;
    return a;
}

AttribDataTrajectorySamplingInfo* AttribDataTrajectorySamplingInfo::init(QVP::Memory::Resource& r,
                                                                         const QVP::Vector3& startPos,
                                                                         const QVP::Vector3& endPos,
                                                                         const QVP::Quat& startAtt,
                                                                         const QVP::Quat& endAtt, uint16_t refCount)
{
    AttribDataTrajectorySamplingInfo* a = place(r, refCount);
    if (!a)
        return nullptr;
    a->m_startPos = startPos;
    a->m_endPos = endPos;
    a->m_startAtt = startAtt;
    a->m_endAtt = endAtt;
    return a;
}

AttribDataClosestAnimSetup* AttribDataClosestAnimSetup::init(QVP::Memory::Resource& r, uint16_t refCount)
{
    AttribDataClosestAnimSetup* a = place(r, refCount);
    if (!a)
        return nullptr;
    // The default up axis is +Y.
    a->m_upAxis = QVP::Vector3(0, 1, 0, 0);
    a->m_alignRootRotations = 1;
    // These bits are pi as a 32-bit float, about 3.1415927. Copying them with memcpy gives that
    // exact value without reading an integer through a float pointer.
    const uint32_t piBits = 0x40490FDB;
    std::memcpy(&a->m_angleLimit, &piBits, 4);
    return a;
}

namespace {
// Shared body for records with a single field to set. The field is passed as a member pointer, and
// it is written only if placement worked, so callers can return the result directly.
template <typename T, typename V> T* initValue(QVP::Memory::Resource& r, V T::*field, V value, uint16_t refCount)
{
    T* a = T::place(r, refCount);
    if (a)
        a->*field = value;
    return a;
}
// Runs place alone, not the type's init, so the value field keeps what placement gives it and the
// reference count starts at 0.
template <typename T> AttribDataHandle createDefault(QVP::MemoryAllocator* allocator)
{
    T* a = T::createBy(allocator, [](QVP::Memory::Resource& r) { return T::place(r, 0); });
    return T::handleOf(a);
}
} // namespace

// The operation code is stored as given, with no range check.
AttribDataFloatOperation* AttribDataFloatOperation::init(QVP::Memory::Resource& r, uint32_t op, uint16_t refCount)
{
    return initValue(r, &AttribDataFloatOperation::m_operation, op, refCount);
}
AttribDataHandle AttribDataFloatOperation::create(QVP::MemoryAllocator* a)
{
    return createDefault<AttribDataFloatOperation>(a);
}
AttribData2FloatOperation* AttribData2FloatOperation::init(QVP::Memory::Resource& r, uint32_t op, uint16_t refCount)
{
    return initValue(r, &AttribData2FloatOperation::m_operation, op, refCount);
}
AttribDataHandle AttribData2FloatOperation::create(QVP::MemoryAllocator* a)
{
    return createDefault<AttribData2FloatOperation>(a);
}
AttribDataSmoothFloatOperation* AttribDataSmoothFloatOperation::init(QVP::Memory::Resource& r, float value,
                                                                     uint16_t refCount)
{
    return initValue(r, &AttribDataSmoothFloatOperation::m_value, value, refCount);
}
AttribDataHandle AttribDataSmoothFloatOperation::create(QVP::MemoryAllocator* a)
{
    return createDefault<AttribDataSmoothFloatOperation>(a);
}
AttribDataSwitchDef* AttribDataSwitchDef::init(QVP::Memory::Resource& r, bool evaluateFlag, bool switchAtCycleEnd,
                                               uint16_t refCount)
{
    AttribDataSwitchDef* a = place(r, refCount);
    if (!a)
        return nullptr;
    a->m_evaluateFlag = evaluateFlag;
    a->m_switchAtCycleEnd = switchAtCycleEnd;
    return a;
}

// The draws come from the shared runtime generator, table by table. Changing the order or the
// table sizes changes the contents produced from the same generator state, as well as each later
// draw.
void AttribDataNoiseGenDef::fillTables(float* table1, float* table2, float* table3)
{
    // 31-bit draws scaled by 2^-31: every value lies in [0, 1).
    float* tables[3] = {table1, table2, table3};
    for (uint32_t t = 0; t < 3; ++t)
        for (uint32_t i = 0; i < kTableSizes[t]; ++i)
            tables[t][i] = runtimeRandom().nextUnit();
}

AttribDataNoiseGenDef* AttribDataNoiseGenDef::init(QVP::Memory::Resource& r, uint32_t flags, float frequency,
                                                   uint16_t refCount)
{
    // The full memory requirement is passed here because the tables live in the same block, behind
    // the fixed fields.
    AttribData* a = placeHeader(r, getMemoryRequirements(), sm_type, refCount);
    if (!a)
        return nullptr;
    // Clears everything after the header, so it has to run before the fields and offsets are
    // written.
    std::memset(a->bytes() + kHeaderSize, 0, kSize - kHeaderSize);
    auto* n = static_cast<AttribDataNoiseGenDef*>(a);
    n->m_flags = flags;
    n->m_noiseSawFrequency = frequency;
    // The table offsets must be in place before getTable is used to find where to write.
    relocate(n);
    fillTables(n->getTable(0), n->getTable(1), n->getTable(2));
    // Drawn after the tables, so it depends on how many values they consumed.
    n->m_timeOffset = runtimeRandom().nextUnit();
    return n;
}

// Accepts a stored noise record if its fixed part, type and three table ranges all hold. The
// stored offsets are kept as they are, not replaced by the standard layout.
bool AttribDataNoiseGenDef::locate(AttribData* data, uint32_t size)
{
    // The fixed part takes 48 bytes. Its size is tested first, so that the header and the table
    // offsets can be read within bounds.
    if (size < 48 || !AttribData::locate(data, size) || data->m_type != sm_type)
        return false;
    const auto* n = static_cast<const AttribDataNoiseGenDef*>(data);
    // A table may not start inside the fixed part, and its full count of 4-byte entries must end
    // within size.
    for (uint32_t t = 0; t < 3; ++t)
        if (n->m_tables[t] < 48 || !QVP::rangeFits(data, size, n->m_tables[t], kTableSizes[t], 4, 4))
            return false;
    return true;
}

// Overwrites the offsets with the standard layout whatever they held before, so it suits a block
// laid out by init but not one with tables elsewhere.
bool AttribDataNoiseGenDef::relocate(AttribData* data)
{
    auto* n = static_cast<AttribDataNoiseGenDef*>(data);
    for (uint32_t t = 0; t < 3; ++t)
        n->m_tables[t] = kTableOffsets[t];
    return true;
}

// The five hit flags are stored one for one; setting one does not imply another.
AttribDataRayCastDef* AttribDataRayCastDef::init(QVP::Memory::Resource& r, bool useLocalOrientation,
                                                 const QVP::Vector3& rayStart, const QVP::Vector3& rayDelta,
                                                 bool hitDistance, bool hitPosition, bool hitNormal, bool hitAngleA,
                                                 bool hitAngleB, uint16_t refCount)
{
    AttribDataRayCastDef* a = place(r, refCount);
    if (!a)
        return nullptr;
    a->m_useLocalOrientation = useLocalOrientation;
    a->m_rayStart = rayStart;
    a->m_rayDelta = rayDelta;
    a->m_outputHitDistance = hitDistance;
    a->m_outputHitPosition = hitPosition;
    a->m_outputHitNormal = hitNormal;
    a->m_outputHitAngleA = hitAngleA;
    a->m_outputHitAngleB = hitAngleB;
    return a;
}

namespace {

// Offset 0 means there is no data, which is unambiguous because the record's own header sits
// there. The const is cast away so that const getters can still return a modifiable array.
NodeInitDataArray* initDataAt(const AttribData* a, uint32_t offset)
{
    return offset ? reinterpret_cast<NodeInitDataArray*>(const_cast<uint8_t*>(a->bytes()) + offset) : nullptr;
}

// The node-init data at the offset, when there is one, lies after the
// attribute's fixed part and within size bytes, and locates.
bool locateInitData(AttribData* a, uint32_t fixedSize, uint32_t offset, uint32_t size)
{
    // Having no node-init data is valid, not an error.
    if (offset == 0)
        return true;
    // The array's own header must fit and be 8-byte aligned before its locate may read it.
    if (offset < fixedSize || !QVP::rangeFits(a, size, offset, 1, sizeof(NodeInitDataArray), 8))
        return false;
    // The array gets just the bytes behind its offset. With size 200 and offset 64 that is 136,
    // and the range check above ensures the subtraction cannot wrap.
    return initDataAt(a, offset)->locate(size - offset);
}

} // namespace

// Returns null when the record has no node-init data, so callers must test the result.
NodeInitDataArray* AttribDataTransitDef::getNodeInitData() const { return initDataAt(this, m_nodeInitData); }
NodeInitDataArray* AttribDataTransitSyncEventsDef::getNodeInitData() const { return initDataAt(this, m_nodeInitData); }

// Fills a transition record measured by duration. The flags and their companion values are stored
// independently, except for the reverse node, which depends on reversible.
AttribDataTransitDef* AttribDataTransitDef::init(QVP::Memory::Resource& r, float duration, uint32_t method,
                                                 float startFraction, float startSyncEvent, bool reversible,
                                                 uint16_t reverseNode, bool deadBlendFlag, uint32_t deadBlendValue,
                                                 bool freezeSource, bool freezeDestination, uint16_t refCount)
{
    AttribDataTransitDef* a = place(r, refCount);
    if (!a)
        return nullptr;
    a->m_duration = duration;
    a->m_destinationInitMethod = method;
    a->m_destinationStartFraction = startFraction;
    a->m_destinationStartSyncEvent = startSyncEvent;
    a->m_reversible = reversible;
    // 0xFFFF stands for no reverse connection. Passing reversible as false with reverseNode 7
    // therefore stores 0xFFFF, and the 7 is discarded.
    a->m_reverseInputCPConnection = reversible ? reverseNode : 0xFFFF;
    a->m_deadBlendFlag = deadBlendFlag;
    a->m_deadBlendValue = deadBlendValue;
    a->m_freezeSource = freezeSource;
    a->m_freezeDestination = freezeDestination;
    // No node-init data is placed here, so the getter returns null until an offset is set.
    a->m_nodeInitData = 0;
    return a;
}

// The arguments are captured by reference, which works because the lambda is needed only while
// this call runs.
AttribDataTransitDef* AttribDataTransitDef::create(QVP::MemoryAllocator* al, float duration, uint32_t method,
                                                   float startFraction, float startSyncEvent, bool reversible,
                                                   uint16_t reverseNode, bool deadBlendFlag, uint32_t deadBlendValue,
                                                   bool freezeSource, bool freezeDestination, uint16_t refCount)
{
    return createBy(al, [&](QVP::Memory::Resource& r) {
        return init(r, duration, method, startFraction, startSyncEvent, reversible, reverseNode, deadBlendFlag,
                    deadBlendValue, freezeSource, freezeDestination, refCount);
    });
}

// The fixed part has to pass first: the short-circuit keeps m_nodeInitData from being read out of
// a block that is too small or of the wrong kind.
bool AttribDataTransitDef::locate(AttribData* data, uint32_t size)
{
    return AttribDataFixed::locate(data, size) &&
           locateInitData(data, sizeof(AttribDataTransitDef), static_cast<AttribDataTransitDef*>(data)->m_nodeInitData,
                          size);
}

// Only the node-init data needs work here. Without it the call succeeds at once; otherwise its
// result is passed on.
bool AttribDataTransitDef::dislocate(AttribData* data)
{
    NodeInitDataArray* d = static_cast<AttribDataTransitDef*>(data)->getNodeInitData();
    return !d || d->dislocate();
}

// Counterpart of the transition above, with its length counted in events. Both the start offset
// and the start index are stored whichever one is meant; usingStartEventIndex is recorded beside
// them and does not clear the other.
AttribDataTransitSyncEventsDef*
AttribDataTransitSyncEventsDef::init(QVP::Memory::Resource& r, float durationInEvents, uint32_t startEventOffset,
                                     uint32_t startEventIndex, bool usingStartEventIndex, bool reversible,
                                     uint16_t reverseNode, bool transitFlag, uint32_t transitValue, uint16_t refCount)
{
    AttribDataTransitSyncEventsDef* a = place(r, refCount);
    if (!a)
        return nullptr;
    a->m_durationInEvents = durationInEvents;
    a->m_destinationStartEventOffset = startEventOffset;
    a->m_destinationStartEventIndex = startEventIndex;
    a->m_usingDestinationStartEventIndex = usingStartEventIndex;
    a->m_reversible = reversible;
    // Same rule as in AttribDataTransitDef: a transition that can't be reversed stores 0xFFFF,
    // whatever node was passed.
    a->m_reverseInputCPConnection = reversible ? reverseNode : 0xFFFF;
    a->m_transitFlag = transitFlag;
    a->m_transitValue = transitValue;
    // Starts without node-init data, as the zero offset shows.
    a->m_nodeInitData = 0;
    return a;
}

AttribDataTransitSyncEventsDef*
AttribDataTransitSyncEventsDef::create(QVP::MemoryAllocator* al, float durationInEvents, uint32_t startEventOffset,
                                       uint32_t startEventIndex, bool usingStartEventIndex, bool reversible,
                                       uint16_t reverseNode, bool transitFlag, uint32_t transitValue, uint16_t refCount)
{
    return createBy(al, [&](QVP::Memory::Resource& r) {
        return init(r, durationInEvents, startEventOffset, startEventIndex, usingStartEventIndex, reversible,
                    reverseNode, transitFlag, transitValue, refCount);
    });
}

// Uses this struct's own size as the lower limit for the offset, so the data cannot overlap its
// fields.
bool AttribDataTransitSyncEventsDef::locate(AttribData* data, uint32_t size)
{
    return AttribDataFixed::locate(data, size) &&
           locateInitData(data, sizeof(AttribDataTransitSyncEventsDef),
                          static_cast<AttribDataTransitSyncEventsDef*>(data)->m_nodeInitData, size);
}

// A record with no node-init data counts as success.
bool AttribDataTransitSyncEventsDef::dislocate(AttribData* data)
{
    NodeInitDataArray* d = static_cast<AttribDataTransitSyncEventsDef*>(data)->getNodeInitData();
    return !d || d->dislocate();
}

} // namespace KX
