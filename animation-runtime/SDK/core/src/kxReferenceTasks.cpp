/*
 * Tasks that hand an input attribute on as an output, one per attribute type. Normally the output
 * handle points at the very same object. If that object sits in the dispatcher's temporary memory
 * and the output has a nonzero lifespan, it is first copied into persistent memory. A task returns
 * 1 once the output is filed with the dispatcher, or 0 with the output left unwritten. Types
 * differ only in where the size comes from, except duration event track sets, which have their own
 * packing copy.
 */
#include "kxReferenceTasks.h"

#include "kxAttribDataEvents.h"
#include "kxAttribDataValues.h"
#include "kxManager.h"

#include <cstring>

namespace KX {

namespace {

// fixedFormat: the type's own size, or (0, 0) for a variable-sized type,
// whose format is the one its producer filed in the handle.
uint32_t createReference(Dispatcher::TaskParameters* params, QVP::Memory::Format fixedFormat)
{
    if (params->m_numParameters < 2)
        return 0;
    TaskParameter& in = params->m_parameters[0];
    TaskParameter& out = params->m_parameters[1];
    Dispatcher* d = params->m_dispatcher;
    AttribData* a = in.m_attribDataHandle.m_attribData;
    if (!a)
        return 0;
    // A fixed size of zero selects the handle's format. The size matters twice: it is the number
    // of bytes copied below and it is filed with the output.
    const QVP::Memory::Format f = fixedFormat.size ? fixedFormat : in.m_attribDataHandle.m_format;
    // Memory from another allocator, or a lifespan of 0, needs no copy, and the handle then shares
    // the input's object.
    if (a->m_allocator && a->m_allocator == d->getTempMemoryAllocator() && out.m_lifespan != 0) {
        QVP::MemoryAllocator* persistent = d->getPersistentMemoryAllocator();
        void* block = persistent ? persistent->memAlloc(f.size, f.alignment) : nullptr;
        if (!block)
            return 0;
        // A plain byte copy also copies any internal pointers, which would still refer to the
        // temporary block. The relocate function registered for the type, if there is one,
        // corrects them for the new address.
        std::memcpy(block, a, f.size);
        AttribData* copy = static_cast<AttribData*>(block);
        if (AttribRelocateFn relocate = Manager::getAttribRelocateFn(copy->m_type))
            relocate(copy);
        // The bytes brought along the source's allocator and count. The copy must name the
        // allocator that owns its block, and starts with no references.
        copy->m_allocator = persistent;
        copy->m_refCount = 0;
        a = copy;
    }
    const AttribDataHandle h{a, f};
    // The dispatcher and the task's own parameter both receive the handle, so they agree on the
    // object, even when it is a copy.
    d->fileOutput(out.m_attribAddress, h, out.m_lifespan);
    out.m_attribDataHandle = h;
    return 1;
}

// The size is taken from the type itself, so the format in the input handle is not consulted.
template <typename T> uint32_t fixed(Dispatcher::TaskParameters* params)
{
    return createReference(params, T::getMemoryRequirements());
}
uint32_t variable(Dispatcher::TaskParameters* params) { return createReference(params, QVP::Memory::Format(0, 0)); }

} // namespace

uint32_t TaskCreateReferenceToInputAttribTypeUpdatePlaybackPos(Dispatcher::TaskParameters* p)
{
    return fixed<AttribDataUpdatePlaybackPos>(p);
}
uint32_t TaskCreateReferenceToInputAttribTypeUpdateSyncEventPlaybackPos(Dispatcher::TaskParameters* p)
{
    return fixed<AttribDataUpdateSyncEventPlaybackPos>(p);
}
uint32_t TaskCreateReferenceToInputAttribTypePlaybackPos(Dispatcher::TaskParameters* p)
{
    return fixed<AttribDataPlaybackPos>(p);
}
uint32_t TaskCreateReferenceToInputAttribTypeBool(Dispatcher::TaskParameters* p) { return fixed<AttribDataBool>(p); }
uint32_t TaskCreateReferenceToInputAttribTypeTransformBuffer(Dispatcher::TaskParameters* p) { return variable(p); }
uint32_t TaskCreateReferenceToInputAttribTypeTrajectoryDeltaTransform(Dispatcher::TaskParameters* p)
{
    return fixed<AttribDataTrajectoryDeltaTransform>(p);
}
uint32_t TaskCreateReferenceToInputAttribTypeTransform(Dispatcher::TaskParameters* p)
{
    return fixed<AttribDataTransform>(p);
}
uint32_t TaskCreateReferenceToInputAttribTypeSyncEventTrack(Dispatcher::TaskParameters* p)
{
    return fixed<AttribDataSyncEventTrack>(p);
}
uint32_t TaskCreateReferenceToInputAttribTypeSampledEvents(Dispatcher::TaskParameters* p) { return variable(p); }
uint32_t TaskCreateReferenceToInputAttribTypeDurationEventTrackSet(Dispatcher::TaskParameters* p)
{
    // A set's pool can hold more room than events (a blend grows it): the
    // copy that must outlive the update is packed to what is used.
    if (p->m_numParameters < 2)
        return 0;
    TaskParameter& in = p->m_parameters[0];
    TaskParameter& out = p->m_parameters[1];
    Dispatcher* d = p->m_dispatcher;
    AttribData* a = in.m_attribDataHandle.m_attribData;
    // The type is checked because the cast below depends on it.
    if (!a || a->m_type != ATTRIB_TYPE_DURATION_EVENT_TRACK_SET)
        return 0;
    auto* set = static_cast<AttribDataDurationEventTrackSet*>(a);
    // The format is computed from the set as it stands, spare room included, and describes the
    // object when it is shared and not copied.
    AttribDataHandle h{set, set->getInstanceMemoryRequirements()};
    if (a->m_allocator && a->m_allocator == d->getTempMemoryAllocator() && out.m_lifespan != 0) {
        QVP::MemoryAllocator* persistent = d->getPersistentMemoryAllocator();
        const QVP::Memory::Format f = set->getPackedInstanceMemoryRequirements();
        // A packed size of zero counts as a failure, just like a failed allocation.
        void* block = persistent && f.size ? persistent->memAlloc(f.size, f.alignment) : nullptr;
        if (!block)
            return 0;
        QVP::Memory::Resource r{static_cast<uint8_t*>(block), f};
        AttribDataDurationEventTrackSet* copy = set->copyAndPack(r);
        if (!copy) {
            // The block has no other owner yet, so it must be returned here or it would leak.
            persistent->memFree(block);
            return 0;
        }
        copy->m_allocator = persistent;
        copy->m_refCount = 0;
        // The handle has to carry the packed format, as the copy's block is only that large.
        h = {copy, f};
    }
    d->fileOutput(out.m_attribAddress, h, out.m_lifespan);
    out.m_attribDataHandle = h;
    return 1;
}
uint32_t TaskCreateReferenceToInputAttribTypeUInt(Dispatcher::TaskParameters* p) { return fixed<AttribDataUInt>(p); }
uint32_t TaskCreateReferenceToInputAttribTypeFloat(Dispatcher::TaskParameters* p) { return fixed<AttribDataFloat>(p); }
uint32_t TaskCreateReferenceToInputAttribTypeVector3(Dispatcher::TaskParameters* p)
{
    return fixed<AttribDataVector3>(p);
}
uint32_t TaskCreateReferenceToInputAttribTypeVector4(Dispatcher::TaskParameters* p)
{
    return fixed<AttribDataVector4>(p);
}
uint32_t TaskCreateReferenceToInputAttribTypeFloatArray(Dispatcher::TaskParameters* p) { return variable(p); }
uint32_t TaskCreateReferenceToInputAttribTypeUIntArray(Dispatcher::TaskParameters* p) { return variable(p); }
uint32_t TaskCreateReferenceToInputAttribTypeIntArray(Dispatcher::TaskParameters* p) { return variable(p); }
uint32_t TaskCreateReferenceToInputAttribTypeBoolArray(Dispatcher::TaskParameters* p) { return variable(p); }

} // namespace KX
