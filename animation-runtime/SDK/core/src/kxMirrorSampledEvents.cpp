/*
 * Copies sampled discrete and curve events from one attribute to another and swaps their ids for
 * those of the mirrored side. The buffers are checked first, then each event is copied with its
 * ids looked up in the pair tables; values and blend weights pass unchanged.
 */
#include "kxMirrorSampledEvents.h"

namespace KX {

// Pairs work both ways: with the pair (3, 7), 3 gives 7, 7 gives 3 and 5 stays 5. The first pair
// that names the id decides, and a null table changes nothing.
uint32_t mirrorId(uint32_t v, const MirrorIdPair* pairs, uint32_t numPairs)
{
    for (uint32_t i = 0; pairs && i < numPairs; ++i) {
        if (pairs[i].m_first == v)
            return pairs[i].m_second;
        if (pairs[i].m_second == v)
            return pairs[i].m_first;
    }
    return v;
}

bool subTaskMirrorSampledEvents(AttribDataSampledEvents* source, AttribDataSampledEvents* destination,
                                const MirrorIdPair* trackPairs, uint32_t numTrackPairs, const MirrorIdPair* eventPairs,
                                uint32_t numEventPairs)
{
    if (!source || !destination)
        return false;
    TriggeredDiscreteEventsBuffer* sd = source->getDiscreteBuffer();
    TriggeredDiscreteEventsBuffer* dd = destination->getDiscreteBuffer();
    SampledCurveEventsBuffer* sc = source->getCurveBuffer();
    SampledCurveEventsBuffer* dc = destination->getCurveBuffer();
    // Check everything first so a refusal leaves the destination as it was.
    if (sd && (!dd || dd->getNumTriggeredEvents() < sd->getNumTriggeredEvents()))
        return false;
    if (sc && (!dc || dc->m_capacity < sc->getNumSamples() || sc->getNumSamples() > sc->m_capacity))
        return false;

    if (sd) {
        for (uint32_t i = 0; i < sd->getNumTriggeredEvents(); ++i) {
            // Taken as a copy, so writing d cannot alter what is still to be read.
            const TriggeredDiscreteEvent s = sd->getEvent(i);
            TriggeredDiscreteEvent& d = dd->getEvent(i);
            d.m_sourceTrackRuntimeID = s.m_sourceTrackRuntimeID;
            d.m_sourceTrackUserData = mirrorId(s.m_sourceTrackRuntimeID, trackPairs, numTrackPairs);
            d.m_sourceEventUserData = mirrorId(s.m_sourceEventUserData, eventPairs, numEventPairs);
            d.m_blendWeight = s.m_blendWeight;
        }
    }
    if (sc) {
        const uint32_t n = sc->getNumSamples();
        for (uint32_t i = 0; i < n; ++i) {
            const SampledCurveEvent s = sc->getSample(i);
            SampledCurveEvent& d = dc->getSamples()[i];
            d.m_sourceTrackRuntimeID = s.m_sourceTrackRuntimeID;
            d.m_sourceTrackUserData = mirrorId(s.m_sourceTrackRuntimeID, trackPairs, numTrackPairs);
            d.m_sourceEventUserData = mirrorId(s.m_sourceEventUserData, eventPairs, numEventPairs);
            d.m_value = s.m_value;
            d.m_blendWeight = s.m_blendWeight;
        }
        // The curve count is set here, so the destination needs only the capacity; the discrete
        // count is not touched, so that buffer must already hold enough events.
        dc->m_numSamples = n;
    }
    return true;
}

} // namespace KX
