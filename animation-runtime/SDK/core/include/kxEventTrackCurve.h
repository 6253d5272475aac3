// Stored curve event tracks (bundle records of type 5): keys of time, value
// and user data, sampled once per update into a buffer of curve samples.
#pragma once

#include "kxEventTrack.h"

namespace KX {

struct EventDefCurve {
    float m_time;
    float m_value;
    uint32_t m_userData;
};
static_assert(sizeof(EventDefCurve) == 12);

struct EventTrackDefCurve : EventTrackDefBase {
    // False for a record whose keys or name lie outside size bytes.
    [[nodiscard]] bool locate(uint32_t size) { return locateBase(size); }
    bool dislocate() { return true; }
    void relocate() {}

    const EventDefCurve* getEvents() const { return reinterpret_cast<const EventDefCurve*>(m_events.get(this)); }
    const EventDefCurve& getEvent(uint32_t i) const { return getEvents()[i]; }

    // Piecewise linear through (0, 0), the keys and (1, 0); 0 without keys.
    float getValueAtTime(float t) const;
    // The key the curve is heading for at t (the last key once t is past
    // them all); null without keys.
    const EventDefCurve* getEventAtTime(float t) const;
};

struct SampledCurveEvent {
    uint32_t m_sourceTrackRuntimeID;
    uint32_t m_sourceTrackUserData;
    uint32_t m_sourceEventUserData;
    float m_value;
    float m_blendWeight;
};
static_assert(sizeof(SampledCurveEvent) == 20);

struct SampledCurveEventsBuffer {
    static constexpr int32_t kNotFound = -1;
    static constexpr uint32_t kAny = 0xFFFFFFFF;
    // Event user data of a sample from a track without keys.
    static constexpr uint32_t kNoEventUserData = 0xFFFFFFFF;

    uint32_t m_capacity;
    QVP::Offset32<SampledCurveEvent> m_samples;
    uint32_t m_numSamples;

    // Inline, as init: every update sizes several sampled-event outputs and
    // lays out a buffer for each clip's duration samples.
    static QVP::Memory::Format getMemoryRequirements(uint32_t capacity)
    {
        const uint64_t size = sizeof(SampledCurveEventsBuffer) + uint64_t(sizeof(SampledCurveEvent)) * capacity;
        return QVP::Memory::Format(size > UINT32_MAX ? 0 : uint32_t(size), 4);
    }
    // Null when the resource or allocator has no room.
    [[nodiscard]] static SampledCurveEventsBuffer* init(QVP::Memory::Resource& resource, uint32_t capacity)
    {
        const QVP::Memory::Format f = getMemoryRequirements(capacity);
        void* at = f.size ? resource.alignAndIncrease(f) : nullptr;
        if (!at)
            return nullptr;
        auto* b = static_cast<SampledCurveEventsBuffer*>(at);
        b->m_capacity = capacity;
        b->m_numSamples = 0;
        b->relocate();
        return b;
    }
    [[nodiscard]] static SampledCurveEventsBuffer* create(QVP::MemoryAllocator* allocator, uint32_t capacity);
    void relocate() { m_samples.m_offset = m_capacity ? sizeof(*this) : 0; }
    // Checks a stored buffer against size bytes (samples written within the capacity).
    [[nodiscard]] bool locate(uint32_t size) const;
    bool dislocate() { return true; }

    SampledCurveEvent* getSamples() { return m_samples.get(this); }
    const SampledCurveEvent* getSamples() const { return m_samples.get(this); }
    const SampledCurveEvent& getSample(uint32_t i) const { return getSamples()[i]; }
    uint32_t getNumSamples() const { return m_numSamples; }

    // Appends one sample of track at t. False, nothing written, when full.
    [[nodiscard]] bool sampleCurveTrackAndAddToBuffer(const EventTrackDefCurve* track, float t, uint32_t runtimeID);
    // Appends one sample as given; false when full.
    // Inline: the duration-event sampling adds one sample per event.
    [[nodiscard]] bool addSample(const SampledCurveEvent& sample)
    {
        if (m_numSamples >= m_capacity)
            return false;
        getSamples()[m_numSamples++] = sample;
        return true;
    }
    // Appends source's samples; false, nothing written, when they do not fit.
    [[nodiscard]] bool add(const SampledCurveEventsBuffer* source);
    // This = a's samples (weights × weight) then b's (× 1 − weight); false,
    // nothing written, when they do not fit.
    [[nodiscard]] bool combine(const SampledCurveEventsBuffer* a, const SampledCurveEventsBuffer* b, float weight);
    // Searches cover the samples written.
    int32_t findIndexOfSampleWithSourceEventUserData(uint32_t startIndex, uint32_t value) const;
    int32_t findIndexOfSampleWithSourceEventTrackRuntimeID(uint32_t startIndex, uint32_t value) const;
    // kAny in either user data matches anything.
    int32_t findIndexOfSampleWithSourceUserData(uint32_t startIndex, uint32_t trackUserData,
                                                uint32_t eventUserData) const;
    // The samples written: their count (u32), then the samples packed.
    uint32_t getOutputBufferSize() const { return 4 + 20 * m_numSamples; }
    void copyToOutputBuffer(void* out) const;
};

} // namespace KX
