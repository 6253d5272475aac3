/*
 * Lays out attribute records that hold event containers in the same block as their header. Each
 * init works out the full size and tries it on a copy of the resource, then places the header and
 * the inner containers and stores their offsets. The relocate functions derive those offsets again
 * by the same alignment steps, so a layout change must be made in both. The duration track set can
 * also be copied into a smaller block sized for the events it really lists.
 */
#include "kxAttribDataEvents.h"

#include <algorithm>

namespace KX {

namespace {
// A size beyond 32 bits becomes 0, which the callers treat as failure. For example 0x100000010
// gives 0 instead of being cut to 16.
uint32_t fitU32(uint64_t v) { return v > UINT32_MAX ? 0 : uint32_t(v); }

// Size of a fixed part followed by one inner container. If the fixed part is 20, the inner
// container is 30 bytes aligned to 8, and kAlignment is 16, the inner part starts at 24, ends at
// 54, and the total is 64.
QVP::Memory::Format withOne(const QVP::Memory::Format& inner, uint32_t fixedSize)
{
    // A failed inner size stays 0 instead of turning into a plausible small total.
    if (inner.size == 0)
        return QVP::Memory::Format(0, AttribData::kAlignment);
    const uint32_t align = std::max<uint32_t>(AttribData::kAlignment, inner.alignment);
    return QVP::Memory::Format(
        fitU32(QVP::alignUp(QVP::alignUp(fixedSize, inner.alignment) + uint64_t(inner.size), AttribData::kAlignment)),
        align);
}
} // namespace

AttribDataSampledEvents* AttribDataSampledEvents::init(QVP::Memory::Resource& resource, uint32_t numDiscreteEvents,
                                                       uint32_t numCurveEvents, uint16_t refCount)
{
    const QVP::Memory::Format f = getMemoryRequirements(numDiscreteEvents, numCurveEvents);
    // The whole block is tried on a copy first. A refusal then leaves the caller's resource
    // unmoved, and the placements below can go ahead without checks of their own.
    QVP::Memory::Resource probe = resource;
    if (f.size == 0 || !probe.alignAndIncrease(f))
        return nullptr;
    auto* a = static_cast<AttribDataSampledEvents*>(
        placeHeader(resource, QVP::Memory::Format(kFixedSize, kAlignment), sm_type, refCount));
    a->m_pad[0] = a->m_pad[1] = 0;
    TriggeredDiscreteEventsBuffer* d = TriggeredDiscreteEventsBuffer::init(resource, numDiscreteEvents);
    SampledCurveEventsBuffer* c = SampledCurveEventsBuffer::init(resource, numCurveEvents);
    // A zero-byte request only moves the position up to the next aligned address, so it ends where
    // the padded size says.
    resource.alignAndIncrease(QVP::Memory::Format(0, kAlignment));
    a->m_discreteBuffer.set(a, d);
    a->m_curveBuffer.set(a, c);
    return a;
}

// Works front to back, because the curve buffer's place depends on the discrete buffer's size. The
// discrete buffer must therefore be reachable, and its event count valid, before the second offset
// can be computed.
bool AttribDataSampledEvents::relocate(AttribData* data)
{
    auto* a = static_cast<AttribDataSampledEvents*>(data);
    const uint32_t discreteAt =
        uint32_t(QVP::alignUp(kFixedSize, TriggeredDiscreteEventsBuffer::getMemoryRequirements(0).alignment));
    a->m_discreteBuffer.m_offset = discreteAt;
    TriggeredDiscreteEventsBuffer* d = a->getDiscreteBuffer();
    d->relocate();
    const QVP::Memory::Format df = TriggeredDiscreteEventsBuffer::getMemoryRequirements(d->m_numTriggeredEvents);
    a->m_curveBuffer.m_offset = uint32_t(
        QVP::alignUp(discreteAt + uint64_t(df.size), SampledCurveEventsBuffer::getMemoryRequirements(0).alignment));
    a->getCurveBuffer()->relocate();
    return true;
}

QVP::Memory::Format AttribDataDurationEventTrackSet::getMemoryRequirements(uint32_t numTracks, uint32_t numEvents)
{
    return withOne(EventTrackDurationSet::getMemoryRequirements(numTracks, numEvents), kFixedSize);
}

AttribDataDurationEventTrackSet* AttribDataDurationEventTrackSet::init(QVP::Memory::Resource& resource,
                                                                       uint32_t numTracks, uint32_t numEvents,
                                                                       uint16_t refCount)
{
    const QVP::Memory::Format f = getMemoryRequirements(numTracks, numEvents);
    QVP::Memory::Resource probe = resource;
    // Zero covers a size that overflowed or that the inner set refused.
    if (f.size == 0 || !probe.alignAndIncrease(f))
        return nullptr;
    auto* a = static_cast<AttribDataDurationEventTrackSet*>(
        placeHeader(resource, QVP::Memory::Format(kFixedSize, kAlignment), sm_type, refCount));
    a->m_pad[0] = a->m_pad[1] = a->m_pad[2] = 0;
    EventTrackDurationSet* set = EventTrackDurationSet::init(resource, numTracks, numEvents);
    // Skips the tail padding that withOne counted in the size.
    resource.alignAndIncrease(QVP::Memory::Format(0, kAlignment));
    a->m_durationEventTrackSet.set(a, set);
    return a;
}

AttribDataDurationEventTrackSet* AttribDataDurationEventTrackSet::create(QVP::MemoryAllocator* allocator,
                                                                         uint32_t numTracks, uint32_t numEvents,
                                                                         uint16_t refCount)
{
    const QVP::Memory::Format f = getMemoryRequirements(numTracks, numEvents);
    if (f.size == 0)
        return nullptr;
    return createWith<AttribDataDurationEventTrackSet>(
        allocator, f, [&](QVP::Memory::Resource& r) { return init(r, numTracks, numEvents, refCount); });
}

// Sized by the pool's capacity, so unused event slots are included.
QVP::Memory::Format AttribDataDurationEventTrackSet::getInstanceMemoryRequirements() const
{
    const EventTrackDurationSet* s = getSet();
    return getMemoryRequirements(s->m_numTracks, s->getPool()->m_numEventsMax);
}

// Sized by the events the tracks list. With a pool of 100 and 12 listed events this asks for room
// for 12, where the instance size asks for 100.
QVP::Memory::Format AttribDataDurationEventTrackSet::getPackedInstanceMemoryRequirements() const
{
    const EventTrackDurationSet* s = getSet();
    return getMemoryRequirements(s->m_numTracks, s->countListedEvents());
}

// Writes a compact copy into the resource and leaves this record unchanged.
AttribDataDurationEventTrackSet* AttribDataDurationEventTrackSet::copyAndPack(QVP::Memory::Resource& resource) const
{
    const QVP::Memory::Format f = getPackedInstanceMemoryRequirements();
    // The header is written straight at the resource pointer, so that pointer must already be
    // aligned; it is not moved up to fit.
    if (f.size == 0 || !QVP::isAligned(resource.ptr, kAlignment) || resource.format.size < f.size)
        return nullptr;
    auto* a = reinterpret_cast<AttribDataDurationEventTrackSet*>(resource.ptr);
    a->m_type = sm_type;
    a->m_pad[0] = a->m_pad[1] = a->m_pad[2] = 0;
    // Alignment 1 takes exactly the fixed part. The next step then moves to the set's alignment,
    // giving the same offset that relocate computes.
    resource.alignAndIncrease(QVP::Memory::Format(kFixedSize, 1));
    resource.alignAndIncrease(QVP::Memory::Format(0, alignof(EventTrackDurationSet)));
    EventTrackDurationSet* packed = getSet()->copyAndPack(resource);
    if (!packed)
        return nullptr;
    a->m_durationEventTrackSet.set(a, packed);
    return a;
}

// The set's offset must be stored before getSet can find the set to relocate.
bool AttribDataDurationEventTrackSet::relocate(AttribData* data)
{
    auto* a = static_cast<AttribDataDurationEventTrackSet*>(data);
    a->m_durationEventTrackSet.m_offset = uint32_t(QVP::alignUp(kFixedSize, alignof(EventTrackDurationSet)));
    a->getSet()->relocate();
    return true;
}

} // namespace KX
