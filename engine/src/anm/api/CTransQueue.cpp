/*
 * Works out when a waiting entry may take over from the playing animation and how long its fade
 * may last. Transition points and fades are fractions of the playing animation's duration, and a
 * negative transition point means at once. GetTimeCorrection fits an entry's values to the queue's
 * limits, while GetTransitionTime measures the wait for the first entry.
 */
#include "anm/api/CTransQueue.h"

#include <climits>

#include "TimeMath.h"
#include "anm/CAnimRes.h"

namespace qor::anm {

using timemath::Clamp01;
using timemath::ToInt;

std::uint32_t CTransQueue::FindFromID(int instance) const
{
    const std::uint32_t n = mWaiting.size();
    for (std::uint32_t i = 0; i < n; ++i)
        if (mWaiting[i].mInstance == instance) return i;
    return n;
}

// Moves the point so that no more than mMaxTransitionTime lies beyond it. With duration 2000,
// point 0.5 and a limit of 500, a forward entry gets 0.75 and any other 0.25. Looping entries keep
// their point.
float CTransQueue::CorrectTransition(const TInfo& entry, const CAnimState& state) const
{
    float tr = entry.mTransition.mTransition;
    if (tr < 0.0f || entry.mSource.mLoop) return tr;
    const float d = static_cast<float>(state.mClock.mDuration);
    if (d <= 0.0f) return tr;
    const float limit = static_cast<float>(mMaxTransitionTime);
    if (entry.mSource.mSpeed > 0.0f) {
        if (ToInt(d * (1.0f - tr)) > mMaxTransitionTime) tr = 1.0f - Clamp01(limit / d);
    } else if (ToInt(tr * d) > mMaxTransitionTime) {
        tr = Clamp01(limit / d);
    }
    return tr;
}

CTransQueue::TInfo CTransQueue::GetTimeCorrection(const TInfo& entry, const CAnimState* state) const
{
    TInfo out = entry;
    anmTransitionInfo& t = out.mTransition;
    // With nothing playing there is nothing to fade from, so the entry starts at once.
    if (!state) {
        t.mFade = 0.0f;
        t.mStartWeight = 0.0f;
        t.mTransition = -1.0f;
        return out;
    }
    t.mTransition = CorrectTransition(entry, *state);

    const int d = state->mClock.mDuration;
    int limit = mMaxBlendTime;
    if (entry.mSource.mLoop) {
        const CAnimRes* anim = AnimOf(res::CResLock(entry.mRef));
        const float r = anim ? static_cast<float>(anim->GetLength()) : 0.0f;
        const float a = Clamp01(entry.mSource.mAverage);
        // A looping entry's fade must also fit into what is left of its own pass: length 400 at
        // average 0.25 leaves 300 going forward.
        const int left = ToInt(entry.mSource.mSpeed > 0.0f ? r * (1.0f - a) : r * a);
        if (left < limit) limit = left;
    }
    const float most = (limit == d || d <= 0) ? 1.0f : Clamp01(static_cast<float>(limit) / static_cast<float>(d));
    if (most < t.mFade) t.mFade = most;

    // The fade may not run past the playing loop's wrap: from point 0.75 going forward, at most
    // 0.25 remains.
    if (state->mInfo.mLoop) {
        float m = t.mTransition >= 0.0f ? t.mTransition : state->mClock.GetAverage();
        if (state->mInfo.mSpeed > 0.0f) m = 1.0f - m;
        if (m < t.mFade) t.mFade = m;
    }
    return out;
}

int CTransQueue::GetTransitionTime(CAnimState* state) const
{
    if (mWaiting.empty()) return INT_MAX;
    const float a = state ? CorrectTransition(mWaiting[0], *state) : -1.0f;
    // A missing state also ends here, which is what makes the dereferences below valid.
    if (a < 0.0f) return 0;
    if (state->mInfo.mSpeed == 0.0f) return INT_MAX;
    CTimeController& clock = state->mClock;
    clock.ApplySpeed(state->mInfo.mSpeed);
    const int point = ToInt(a * static_cast<float>(clock.mScaledDuration));
    int r = state->mInfo.mSpeed > 0.0f ? point - clock.mTime : clock.mTime - point;
    if (r < 0 && state->mInfo.mLoop) r += clock.mDuration;
    return r;
}

} // namespace qor::anm
