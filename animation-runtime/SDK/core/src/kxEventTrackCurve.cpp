/*
 * Evaluates curves of timed keys and gathers the results in sample buffers of fixed capacity.
 * Sampling a track pairs the value interpolated at a time with the user data of the key ahead of
 * it, and hands both on as one sample of weight 1. Adding a buffer appends after the samples in
 * use, whereas combining two writes from index 0 and scales their blend weights, not their values.
 * Both refuse input that does not fit as a whole, before writing anything.
 */
#include "kxEventTrackCurve.h"

#include "QVAllocator.h"

#include <cstdint>
#include <cstring>

namespace KX {

namespace {
// Whether nx samples at x and ny at y share no byte.
bool apart(const SampledCurveEvent* x, uint32_t nx, const SampledCurveEvent* y, uint32_t ny)
{
    // Compared as integers, because ordering pointers into unrelated blocks is unspecified in C++.
    const auto xs = reinterpret_cast<uintptr_t>(x), ys = reinterpret_cast<uintptr_t>(y);
    return nx == 0 || ny == 0 || xs + uintptr_t(nx) * sizeof(SampledCurveEvent) <= ys ||
           ys + uintptr_t(ny) * sizeof(SampledCurveEvent) <= xs;
}

float onSegment(float ta, float va, float tb, float vb, float t)
{
    if (tb > ta)
        return va + (vb - va) * (t - ta) / (tb - ta);
    return vb;
}
} // namespace

// The curve has implied ends of value 0 at times 0 and 1. A single key of value 2 at 0.5 therefore
// gives 1 at both 0.25 and 0.75.
float EventTrackDefCurve::getValueAtTime(float t) const
{
    const uint32_t n = m_numEvents;
    if (n == 0)
        return 0.0f;
    const EventDefCurve* k = getEvents();
    if (t < k[0].m_time)
        return onSegment(0.0f, 0.0f, k[0].m_time, k[0].m_value, t);
    uint32_t i = 0;
    // Stops on the last key at or before t, so among keys sharing a time the last one starts the
    // segment.
    while (i + 1 < n && k[i + 1].m_time <= t)
        ++i;
    if (i + 1 < n)
        return onSegment(k[i].m_time, k[i].m_value, k[i + 1].m_time, k[i + 1].m_value, t);
    return onSegment(k[i].m_time, k[i].m_value, 1.0f, 0.0f, t);
}

// Picks the key that ends the segment around t, not the one that starts it: with keys at 0.25 and
// 0.75, t = 0.25 gives the second. Past the last key it stays on the last; null means an empty
// track.
const EventDefCurve* EventTrackDefCurve::getEventAtTime(float t) const
{
    if (m_numEvents == 0)
        return nullptr;
    for (uint32_t i = 0; i < m_numEvents; ++i)
        if (getEvent(i).m_time > t)
            return &getEvent(i);
    return &getEvent(m_numEvents - 1);
}

SampledCurveEventsBuffer* SampledCurveEventsBuffer::create(QVP::MemoryAllocator* allocator, uint32_t capacity)
{
    const QVP::Memory::Format f = getMemoryRequirements(capacity);
    void* block = (allocator && f.size) ? allocator->memAlloc(f.size, f.alignment) : nullptr;
    if (!block)
        return nullptr;
    QVP::Memory::Resource r{static_cast<uint8_t*>(block), f};
    return init(r, capacity);
}

bool SampledCurveEventsBuffer::locate(uint32_t size) const
{
    // Rejecting more samples than capacity here also keeps the subtraction in add from wrapping.
    if (size < sizeof(*this) || !QVP::isAligned(this, 4) || m_numSamples > m_capacity)
        return false;
    if (m_capacity == 0)
        return true;
    // The whole capacity must fit, not just the samples in use, since later additions write up to
    // it.
    return m_samples.m_offset >= sizeof(*this) &&
           QVP::rangeFits(this, size, m_samples.m_offset, m_capacity, sizeof(SampledCurveEvent), 4);
}

bool SampledCurveEventsBuffer::sampleCurveTrackAndAddToBuffer(const EventTrackDefCurve* track, float t,
                                                              uint32_t runtimeID)
{
    // An empty track still contributes a sample, with value 0 and kNoEventUserData.
    const EventDefCurve* key = track->getEventAtTime(t);
    return addSample(
        {runtimeID, track->getUserData(), key ? key->m_userData : kNoEventUserData, track->getValueAtTime(t), 1.0f});
}

// Blend weights are copied as they are, unlike in combine.
bool SampledCurveEventsBuffer::add(const SampledCurveEventsBuffer* source)
{
    const uint32_t n = source->m_numSamples;
    if (n > m_capacity - m_numSamples)
        return false;
    if (n)
        std::memcpy(getSamples() + m_numSamples, source->getSamples(), n * sizeof(SampledCurveEvent));
    m_numSamples += n;
    return true;
}

bool SampledCurveEventsBuffer::combine(const SampledCurveEventsBuffer* a, const SampledCurveEventsBuffer* b,
                                       float weight)
{
    const uint32_t na = a->m_numSamples;
    const uint32_t nb = b->m_numSamples;
    if (uint64_t(na) + nb > m_capacity)
        return false;
    SampledCurveEvent* out = getSamples();
    const SampledCurveEvent* as = a->getSamples();
    const SampledCurveEvent* bs = b->getSamples();
    // The capacity test above was made in 64 bits, so na + nb cannot wrap here. The overlap test
    // matters because memcpy is undefined on overlapping memory.
    if (apart(out, na + nb, as, na) && apart(out, na + nb, bs, nb)) {
        // Copied whole and then weighted, when the output overlaps neither
        // input: what the loops below do sample by sample.
        if (na)
            std::memcpy(out, as, na * sizeof(SampledCurveEvent));
        if (nb)
            std::memcpy(out + na, bs, nb * sizeof(SampledCurveEvent));
        const float wb = 1.0f - weight;
        for (uint32_t i = 0; i < na; ++i)
            out[i].m_blendWeight *= weight;
        for (uint32_t i = 0; i < nb; ++i)
            out[na + i].m_blendWeight *= wb;
        m_numSamples = na + nb;
        return true;
    }
    // Reached when the output shares memory with an input, for example when a is this buffer: each
    // sample is then read and weighted in place.
    for (uint32_t i = 0; i < na; ++i) {
        out[i] = a->getSample(i);
        out[i].m_blendWeight *= weight;
    }
    for (uint32_t i = 0; i < nb; ++i) {
        out[na + i] = b->getSample(i);
        out[na + i].m_blendWeight *= 1.0f - weight;
    }
    m_numSamples = na + nb;
    return true;
}

int32_t SampledCurveEventsBuffer::findIndexOfSampleWithSourceEventUserData(uint32_t startIndex, uint32_t value) const
{
    for (uint32_t i = startIndex; i < m_numSamples; ++i)
        if (getSample(i).m_sourceEventUserData == value)
            return int32_t(i);
    return kNotFound;
}

int32_t SampledCurveEventsBuffer::findIndexOfSampleWithSourceEventTrackRuntimeID(uint32_t startIndex,
                                                                                 uint32_t value) const
{
    for (uint32_t i = startIndex; i < m_numSamples; ++i)
        if (getSample(i).m_sourceTrackRuntimeID == value)
            return int32_t(i);
    return kNotFound;
}

// Passing kAny for either value drops that condition; with both, the result is startIndex itself
// while it is below m_numSamples.
int32_t SampledCurveEventsBuffer::findIndexOfSampleWithSourceUserData(uint32_t startIndex, uint32_t trackUserData,
                                                                      uint32_t eventUserData) const
{
    for (uint32_t i = startIndex; i < m_numSamples; ++i) {
        const SampledCurveEvent& s = getSample(i);
        if ((trackUserData == kAny || s.m_sourceTrackUserData == trackUserData) &&
            (eventUserData == kAny || s.m_sourceEventUserData == eventUserData))
            return int32_t(i);
    }
    return kNotFound;
}

// Writes the sample count, then 20 bytes per sample, so three samples need 64 bytes at out. The
// capacity is not written.
void SampledCurveEventsBuffer::copyToOutputBuffer(void* out) const
{
    uint8_t* o = static_cast<uint8_t*>(out);
    std::memcpy(o, &m_numSamples, 4);
    if (m_numSamples)
        std::memcpy(o + 4, getSamples(), 20ull * m_numSamples);
}

} // namespace KX
