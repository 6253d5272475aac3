#pragma once
// The animations waiting in a fade queue, first in first out, with the
// limits that shorten their transitions and fades.

#include <cstdint>

#include "anm/api/CFadeController.h"
#include "anm/api/CTimeController.h"
#include "dtl/vector.h"
#include "res/CResRef.h"

namespace qor::anm {

class CTransQueue {
public:
    struct TInfo {
        res::CResRef mRef;
        anmSourceInfo mSource;
        anmTransitionInfo mTransition;
        int mInstance = 0;
    };

    // Index of the entry of `instance`, or the entry count.
    std::uint32_t FindFromID(int instance) const;
    // Milliseconds (playback) until the first entry must start against the
    // running animation's state (null: nothing runs, 0). INT_MAX when
    // nothing waits or the running animation stands still; negative when a
    // non-looping animation already passed the point. Applies a pending
    // speed change to `state`'s clock.
    int GetTransitionTime(CAnimState* state) const;
    // `entry` with its transition and fade cut to the limits and to what
    // remains of the running animation (null: start at once, no fade).
    TInfo GetTimeCorrection(const TInfo& entry, const CAnimState* state) const;

    dtl::vector<TInfo> mWaiting;
    int mMaxBlendTime = 0x7FFFFFFF;
    int mMaxTransitionTime = 0x7FFFFFFF;

private:
    float CorrectTransition(const TInfo& entry, const CAnimState& state) const;
};

} // namespace qor::anm
