// The output attribute of a duration-event blend, sized so the blend always
// fits: the estimate first, then larger pools while the blend runs out.
#pragma once

#include "kxAttribDataEvents.h"

namespace KX {

struct DurationBlendSettings {
    float weight = 0.0f;     // 0 = all the first input
    float threshold = 0.5f;  // user data from the first input at or below it
    uint32_t matchingOp = 0; // EventTrackDuration::MatchingOp
    bool discardUnmatched = false;
    uint32_t mode = EventTrackDuration::kModeMerge;
    bool loop = true;
    float range = 1.0f;  // sync events
    uint32_t offset = 0; // sync events the second input is shifted back by
};

// A new attribute from allocator holding the blend of set0 and set1 into
// the sync track's space. The estimate can fall short (a search rule may
// pair one event with several); the pool then grows, doubling, until the
// blend fits. Null when the allocator cannot supply the memory or the
// counts pass 32 bits: never a set that lost events.
AttribDataDurationEventTrackSet* createBlendedDurationEventTrackSet(QVP::MemoryAllocator* allocator, uint16_t refCount,
                                                                    const EventTrackDurationSet* set0,
                                                                    const EventTrackDurationSet* set1,
                                                                    const EventTrackSync* syncTrack,
                                                                    const DurationBlendSettings& settings);

} // namespace KX
