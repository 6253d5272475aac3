/*
 * Blends two duration-event sets into a newly allocated one, starting from an estimated size and
 * retrying with a larger event pool until the blend succeeds, and returns null if it cannot.
 */
#include "kxDurationEventBlend.h"

#include "QVAllocator.h"
#include "kxEventTrackSync.h"

namespace KX {

AttribDataDurationEventTrackSet* createBlendedDurationEventTrackSet(QVP::MemoryAllocator* allocator, uint16_t refCount,
                                                                    const EventTrackDurationSet* set0,
                                                                    const EventTrackDurationSet* set1,
                                                                    const EventTrackSync* syncTrack,
                                                                    const DurationBlendSettings& s)
{
    if (!allocator || !set0 || !set1 || !syncTrack)
        return nullptr;
    uint32_t numTracks = 0;
    uint32_t numEvents = 0;
    EventTrackDurationSet::estimateBlendRequirements(set0, set1, syncTrack->numEvents(), numTracks, numEvents);
    // Doubling reaches any count that fits in 32 bits within 33 rounds.
    for (int round = 0; round < 34; ++round) {
        // Each round starts with a fresh set, so nothing from a failed blend carries over. Only
        // the event count grows; the track count stays as estimated.
        AttribDataDurationEventTrackSet* a =
            AttribDataDurationEventTrackSet::create(allocator, numTracks, numEvents, refCount);
        if (!a)
            return nullptr;
        if (a->getSet()->blend(set0, set1, syncTrack, s.weight, s.threshold, s.matchingOp, s.discardUnmatched, s.mode,
                               s.loop, s.range, s.offset))
            return a;
        allocator->memFree(a);
        if (numEvents == UINT32_MAX)
            return nullptr;
        // Computed in 64 bits so that doubling cannot wrap before the clamp. The added 16 gets an
        // estimate of zero moving: 0, 16, 48, 112.
        const uint64_t grown = uint64_t(numEvents) * 2 + 16;
        numEvents = grown > UINT32_MAX ? UINT32_MAX : uint32_t(grown);
    }
    return nullptr;
}

} // namespace KX
