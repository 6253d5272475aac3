// The shared step of the event-mirroring tasks: the identifiers of sampled
// events rewritten through the pairs of a mirrored animation mapping.
#pragma once

#include "kxAttribDataEvents.h"

#include <cstdint>

namespace KX {

// One pair of a mirroring list: each member stands for the other. Laid out
// as the mapping attribute stores its pairs (two u32).
struct MirrorIdPair {
    uint32_t m_first;
    uint32_t m_second;
};
static_assert(sizeof(MirrorIdPair) == 8);

// The other member of the first pair, in list order, that holds v; v when
// no pair does.
uint32_t mirrorId(uint32_t v, const MirrorIdPair* pairs, uint32_t numPairs);

// Rewrites destination's events from source's (the two may be one
// attribute): runtime id and weight copied, track user data = the source
// event's track runtime id mirrored through trackPairs, event user data
// mirrored through eventPairs; curve samples also copy their value and the
// sample count. False, and nothing written, when destination lacks a buffer
// that source has or room for source's events or samples.
[[nodiscard]] bool subTaskMirrorSampledEvents(AttribDataSampledEvents* source, AttribDataSampledEvents* destination,
                                              const MirrorIdPair* trackPairs, uint32_t numTrackPairs,
                                              const MirrorIdPair* eventPairs, uint32_t numEventPairs);

} // namespace KX
