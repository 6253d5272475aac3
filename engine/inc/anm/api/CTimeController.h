#pragma once
// The playback clock of an animation and the state every playing thing
// exposes (source parameters, clock, and what is being played).
//
// Times are integer milliseconds. The clock counts playback milliseconds:
// animation milliseconds divided by the absolute speed the clock is scaled
// to, so a speed change rescales the time and keeps the normalised position.

#include <cstdint>

#include "anm/api/anmHeadChunk.h"
#include "res/CResLock.h"

namespace qor {

// Parameters given with an animation source; a plain record.
struct anmSourceInfo {
    float mAverage = 0.0f; // start position as a fraction (clamped to 0..1 when applied)
    float mSpeed = 1.0f;   // 1 normal, negative backwards, 0 stands still
    bool mLoop = true;     // wraps at its ends
    bool mSmooth = true;   // interpolates between samples; false snaps down to a sample
};

} // namespace qor

namespace qor::anm {

class CAnimRes;

class CTimeController {
public:
    // intervals <- samples - 1 (0 for no sample), scaled duration <- duration,
    // the inverses from those (0 where they would be infinite). Time and
    // speed are left as they are.
    void Init(std::uint32_t samples);
    // Advances by `ms` at `speed` (a negative ms plays the other way). Answers
    // the overflow past the end being run to, in playback ms times the signed
    // speed (callers feed it back unchanged); 0 when no end was passed or
    // the speed is 0.
    int Update(int ms, float speed);
    // Wraps a clock resting at the end it runs to; true when it wrapped.
    bool Loop();
    // Rescales time and scaled duration to `speed` when it differs from the
    // clock's (a speed of 0 changes nothing).
    void ApplySpeed(float speed);

    bool AtEnd() const { return mTime == mScaledDuration; }
    // 0..1; exactly 1 at the end.
    float GetAverage() const;
    // Animation milliseconds of the current time; the duration at the end.
    int GetAnimTime() const;
    // Time of normalised position `a` (clamped to 0..1).
    void SetAverage(float a);

    int mTime = 0;
    int mDuration = 0;
    std::uint32_t mIntervals = 0;
    float mSpeed = 1.0f;
    int mScaledDuration = 0;
    float mInvDuration = 0.0f;
    float mInvIntervals = 0.0f;
};

// What a player plays: the source parameters, the clock, the animation's
// lock and its head. The root-motion player and the state facade reach the
// resource and the head through it.
class CAnimState {
public:
    anmSourceInfo mInfo;
    CTimeController mClock;
    res::CResLock mSource;
    anmHeadChunk mHead;

    // Frame position in samples: a fraction when smooth, else floored.
    float GetFramePos() const;
    // mSpeed 0 or looping: never finished; else at the end it runs toward
    // (after applying a pending speed change).
    bool IsFinished();
    // Playback ms to the end it runs toward; INT_MAX at speed 0.
    int GetTimeToEnd();
    // The animation resource of the source lock, or null.
    const CAnimRes* GetAnim() const;
};

// The animation resource `lock` is on, or null when it is none.
const CAnimRes* AnimOf(const res::CResLock& lock);

} // namespace qor::anm
