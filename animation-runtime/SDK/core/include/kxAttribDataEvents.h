// Run-time attributes that carry events up the network: the sampled-events
// attribute (a triggered discrete buffer and a curve-sample buffer) and the
// duration-event-track set. Both are one block that can be moved and then
// repaired by relocate.
#pragma once

#include "kxAttribData.h"
#include "kxEventTrack.h"
#include "kxEventTrackCurve.h"
#include "kxEventTrackDuration.h"

namespace KX {

struct AttribDataSampledEvents : AttribData {
    static constexpr uint16_t sm_type = ATTRIB_TYPE_SAMPLED_EVENTS_BUFFER;
    static constexpr uint32_t kFixedSize = 32;

    QVP::Offset32<TriggeredDiscreteEventsBuffer> m_discreteBuffer; // from the attribute
    QVP::Offset32<SampledCurveEventsBuffer> m_curveBuffer;         // from the attribute
    uint32_t m_pad[2];

    TriggeredDiscreteEventsBuffer* getDiscreteBuffer() { return m_discreteBuffer.get(this); }
    SampledCurveEventsBuffer* getCurveBuffer() { return m_curveBuffer.get(this); }

    static QVP::Memory::Format getMemoryRequirements(uint32_t numDiscreteEvents, uint32_t numCurveEvents);
    // Null when the resource or allocator has no room.
    [[nodiscard]] static AttribDataSampledEvents* init(QVP::Memory::Resource& resource, uint32_t numDiscreteEvents,
                                         uint32_t numCurveEvents, uint16_t refCount);
    [[nodiscard]] static AttribDataSampledEvents* create(QVP::MemoryAllocator* allocator, uint32_t numDiscreteEvents,
                                           uint32_t numCurveEvents, uint16_t refCount);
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
