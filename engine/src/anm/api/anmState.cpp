/*
 * Gives access to a player's animation state through a getter function and a counted reference to
 * the player. The state is looked up again on each call through Resolve and is not cached. Without
 * a state, readers return a neutral value and setters do nothing.
 */
#include "anm/api/anmState.h"

#include "anm/CAnimRes.h"
#include "anm/api/CAnimPlayer.h"

namespace qor {

anmState::anmState(anm::CAnimPlayer* player) : mGetter(&anm::CAnimPlayer::GetStateOf), mTarget(player) {}

anmState::anmState(const anmState& other) = default;

anmState& anmState::operator=(const anmState& other)
{
    if (mTarget == other.mTarget && mGetter == other.mGetter) return *this;
    // The target last: letting go of the old one may destroy `other`.
    mGetter = other.mGetter;
    mTarget = other.mTarget;
    return *this;
}

anmState::~anmState() = default;

// The getter is called only for a handle that is not empty, and callers must expect null.
anm::CAnimState* anmState::Resolve() const { return IsEmpty() ? nullptr : mGetter(mTarget.get()); }

float anmState::GetSpeed() const
{
    const anm::CAnimState* s = Resolve();
    return s ? s->mInfo.mSpeed : 0.0f;
}

bool anmState::GetLoop() const
{
    const anm::CAnimState* s = Resolve();
    return s && s->mInfo.mLoop;
}

bool anmState::GetSmooth() const
{
    const anm::CAnimState* s = Resolve();
    return s && s->mInfo.mSmooth;
}

bool anmState::IsFinished() const
{
    anm::CAnimState* s = Resolve();
    // A missing state counts as finished, so code that waits for the end does not wait for ever.
    return s ? s->IsFinished() : true;
}

int anmState::GetTimeToEnd() const
{
    anm::CAnimState* s = Resolve();
    return s ? s->GetTimeToEnd() : 0;
}

int anmState::GetAnimTime() const
{
    const anm::CAnimState* s = Resolve();
    return s ? s->mClock.GetAnimTime() : 0;
}

float anmState::GetAnimAverage() const
{
    const anm::CAnimState* s = Resolve();
    return s ? s->mClock.GetAverage() : 0.0f;
}

int anmState::GetDuration() const
{
    const anm::CAnimState* s = Resolve();
    return s ? s->mClock.mDuration : 0;
}

int anmState::GetNumSamples() const
{
    const anm::CAnimState* s = Resolve();
    // Samples are the ends of intervals, so 30 intervals mean 31 samples. Zero intervals are
    // reported as 0 samples, not 1.
    if (!s || s->mClock.mIntervals == 0) return 0;
    return static_cast<int>(s->mClock.mIntervals + 1);
}

resFileId anmState::GetFile() const
{
    const anm::CAnimState* s = Resolve();
    const anm::CAnimRes* anim = s ? s->GetAnim() : nullptr;
    return anim ? anim->GetFileId() : resFileId();
}

void anmState::SetSpeed(float speed)
{
    if (anm::CAnimState* s = Resolve()) s->mInfo.mSpeed = speed;
}

void anmState::SetLoop(bool loop)
{
    if (anm::CAnimState* s = Resolve()) s->mInfo.mLoop = loop;
}

void anmState::SetSmooth(bool smooth)
{
    if (anm::CAnimState* s = Resolve()) s->mInfo.mSmooth = smooth;
}

void anmState::SetAnimAverage(float average)
{
    // Moves the clock alone. Unlike anmPlayer::SetToAverage, no CopyOutput follows, so the output
    // table keeps its old values until the player next copies.
    if (anm::CAnimState* s = Resolve()) s->mClock.SetAverage(average);
}

} // namespace qor
