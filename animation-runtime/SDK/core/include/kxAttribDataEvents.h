// Run-time attributes that carry events up the network: the sampled-events
// attribute (a triggered discrete buffer and a curve-sample buffer) and the
// duration-event-track set. Both are one block that can be moved and then
// repaired by relocate.
#pragma once

#include "kxAttribData.h"
#include "kxEventTrack.h"
#include "kxEventTrackCurve.h"
#include "kxEventTrackDuration.h"

#include <algorithm>

namespace KX {

struct AttribDataSampledEvents : AttribData {
    static constexpr uint16_t sm_type = ATTRIB_TYPE_SAMPLED_EVENTS_BUFFER;
    static constexpr uint32_t kFixedSize = 32;

    QVP::Offset32<TriggeredDiscreteEventsBuffer> m_discreteBuffer; // from the attribute
    QVP::Offset32<SampledCurveEventsBuffer> m_curveBuffer;         // from the attribute
    uint32_t m_pad[2];

    TriggeredDiscreteEventsBuffer* getDiscreteBuffer() { return m_discreteBuffer.get(this); }
    SampledCurveEventsBuffer* getCurveBuffer() { return m_curveBuffer.get(this); }

    // Where the two buffers lie in the block and its format; size 0 when it
    // would not fit in 32 bits.
    struct Layout {
        uint32_t discreteAt;
        uint32_t curveAt;
        QVP::Memory::Format format;
    };
    // Inline, as create: every update creates several (each clip's sampled
    // events, each blend's combined ones) and sizes each once more to file it.
    static Layout layout(uint32_t numDiscreteEvents, uint32_t numCurveEvents)
    {
        const QVP::Memory::Format d = TriggeredDiscreteEventsBuffer::getMemoryRequirements(numDiscreteEvents);
        const QVP::Memory::Format c = SampledCurveEventsBuffer::getMemoryRequirements(numCurveEvents);
        if (d.size == 0 || c.size == 0)
            return {0, 0, QVP::Memory::Format(0, kAlignment)};
        const uint64_t discreteAt = QVP::alignUp(kFixedSize, d.alignment);
        const uint64_t curveAt = QVP::alignUp(discreteAt + d.size, c.alignment);
        const uint64_t size = QVP::alignUp(curveAt + c.size, kAlignment);
        const uint32_t align = std::max({kAlignment, d.alignment, c.alignment});
        if (size > UINT32_MAX)
            return {0, 0, QVP::Memory::Format(0, align)};
        return {uint32_t(discreteAt), uint32_t(curveAt), QVP::Memory::Format(uint32_t(size), align)};
    }
    static QVP::Memory::Format getMemoryRequirements(uint32_t numDiscreteEvents, uint32_t numCurveEvents)
    {
        return layout(numDiscreteEvents, numCurveEvents).format;
    }
    // Null when the resource or allocator has no room.
    [[nodiscard]] static AttribDataSampledEvents* init(QVP::Memory::Resource& resource, uint32_t numDiscreteEvents,
                                                       uint32_t numCurveEvents, uint16_t refCount);
    [[nodiscard]] static AttribDataSampledEvents* create(QVP::MemoryAllocator* allocator, uint32_t numDiscreteEvents,
                                                         uint32_t numCurveEvents, uint16_t refCount)
    {
        // The block starts at the format's alignment, so the layout init
        // works out step by step is placed here in one pass (the same
        // fields, the same offsets, the header as placeHeader writes it).
        const Layout l = layout(numDiscreteEvents, numCurveEvents);
        if (l.format.size == 0 || !allocator)
            return nullptr;
        auto* block = static_cast<uint8_t*>(allocator->memAlloc(l.format.size, l.format.alignment));
        if (!block)
            return nullptr;
        auto* a = reinterpret_cast<AttribDataSampledEvents*>(block);
        writeHeader(a, sm_type, refCount, allocator);
        a->m_pad[0] = a->m_pad[1] = 0;
        auto* discrete = reinterpret_cast<TriggeredDiscreteEventsBuffer*>(block + l.discreteAt);
        discrete->m_numTriggeredEvents = numDiscreteEvents;
        discrete->relocate();
        auto* curve = reinterpret_cast<SampledCurveEventsBuffer*>(block + l.curveAt);
        curve->m_capacity = numCurveEvents;
        curve->m_numSamples = 0;
        curve->relocate();
        a->m_discreteBuffer.m_offset = l.discreteAt;
        a->m_curveBuffer.m_offset = l.curveAt;
        return a;
    }
    [[nodiscard]] static bool relocate(AttribData* data);
};

struct AttribDataDurationEventTrackSet : AttribData {
    static constexpr uint16_t sm_type = ATTRIB_TYPE_DURATION_EVENT_TRACK_SET;
    static constexpr uint32_t kFixedSize = 32;

    QVP::Offset32<EventTrackDurationSet> m_durationEventTrackSet; // from the attribute
    uint32_t m_pad[3];

    EventTrackDurationSet* getSet() { return m_durationEventTrackSet.get(this); }
    const EventTrackDurationSet* getSet() const { return m_durationEventTrackSet.get(this); }

    static QVP::Memory::Format getMemoryRequirements(uint32_t numTracks, uint32_t numEvents);
    [[nodiscard]] static AttribDataDurationEventTrackSet* init(QVP::Memory::Resource& resource, uint32_t numTracks,
                                                               uint32_t numEvents, uint16_t refCount);
    [[nodiscard]] static AttribDataDurationEventTrackSet* create(QVP::MemoryAllocator* allocator, uint32_t numTracks,
                                                                 uint32_t numEvents, uint16_t refCount);
    QVP::Memory::Format getInstanceMemoryRequirements() const;
    QVP::Memory::Format getPackedInstanceMemoryRequirements() const;
    // A packed copy at the resource's position (which must suit the packed
    // requirements); its reference count and allocator are the caller's.
    // Null when the resource has no room.
    AttribDataDurationEventTrackSet* copyAndPack(QVP::Memory::Resource& resource) const;
    [[nodiscard]] static bool relocate(AttribData* data);
};

} // namespace KX
