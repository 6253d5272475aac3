/*
 * Builds the transition definition attribute from its settings and checks it when it is loaded
 * from a block of memory. init fills the fixed fields and create runs it on newly allocated
 * memory. An array of node init data may follow the fixed part at an offset held in
 * m_nodeInitData, where 0 means there is none; locate and dislocate pass their work on to that
 * array when it is present.
 */
#include "kxAttribDataTransitDef.h"

#include <cstddef>

namespace KX {

// These positions are part of the data layout that locate accepts from memory; a field added or
// resized ahead of them stops the build here.
static_assert(offsetof(AttribDataTransitDef, m_deadBlendValue) == 36 &&
              offsetof(AttribDataTransitDef, m_freezeSource) == 40 &&
              offsetof(AttribDataTransitDef, m_reverseInputCPConnection) == 44 &&
              offsetof(AttribDataTransitDef, m_nodeInitData) == 48);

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
    // A connection is kept only for a reversible transition; otherwise the caller's reverseNode is
    // dropped and kNoConnection stored, whatever was passed.
    a->m_reverseInputCPConnection = reversible ? reverseNode : kNoConnection;
    a->m_deadBlendFlag = deadBlendFlag;
    a->m_deadBlendValue = deadBlendValue;
    a->m_freezeSource = freezeSource;
    a->m_freezeDestination = freezeDestination;
    return a;
}

AttribDataTransitDef* AttribDataTransitDef::create(QVP::MemoryAllocator* alloc, float duration, uint32_t method,
                                                   float startFraction, float startSyncEvent, bool reversible,
                                                   uint16_t reverseNode, bool deadBlendFlag,
                                                   uint32_t deadBlendValue, bool freezeSource,
                                                   bool freezeDestination, uint16_t refCount)
{
    return createBy(alloc, [&](QVP::Memory::Resource& r) {
        return init(r, duration, method, startFraction, startSyncEvent, reversible, reverseNode, deadBlendFlag,
                    deadBlendValue, freezeSource, freezeDestination, refCount);
    });
}

bool AttribDataTransitDef::locate(AttribData* data, uint32_t size)
{
    if (!AttribDataFixed::locate(data, size))
        return false;
    auto* a = static_cast<AttribDataTransitDef*>(data);
    const uint32_t at = a->m_nodeInitData.m_offset;
    // No array is a valid state, so the fixed part alone is enough.
    if (at == 0)
        return true;
    // The array must start beyond the fixed part, and its header must lie aligned within the
    // block, before the array is touched.
    if (at < sizeof(AttribDataTransitDef) ||
        !QVP::rangeFits(a, size, at, 1, sizeof(NodeInitDataArray), alignof(NodeInitDataArray)))
        return false;
    // The array gets only the bytes from its start to the block's end: at offset 96 of a 256-byte
    // block, that is 160.
    return a->getNodeInitData()->locate(size - at);
}

bool AttribDataTransitDef::dislocate(AttribData* data)
{
    if (!data)
        return false;
    // Without an array there is nothing to undo, which counts as success.
    if (NodeInitDataArray* init = static_cast<AttribDataTransitDef*>(data)->getNodeInitData())
        return init->dislocate();
    return true;
}

} // namespace KX
