#include "anm/api/anmState.h"

#include "anm/CAnimRes.h"
#include "anm/api/CAnimPlayer.h"

namespace qor {

anmState::anmState(anm::CAnimPlayer* player) : mGetter(&anm::CAnimPlayer::GetStateOf), mTarget(player)
{
    if (mTarget) mTarget->AddRef();
}

anmState::anmState(const anmState& other) : mGetter(other.mGetter), mTarget(other.mTarget)
{
    if (mTarget) mTarget->AddRef();
}

anmState& anmState::operator=(const anmState& other)
{
    if (mTarget == other.mTarget && mGetter == other.mGetter) return *this;
    if (other.mTarget) other.mTarget->AddRef();
    dtl::CRefCount* old = mTarget;
    mTarget = other.mTarget;
    mGetter = other.mGetter;
    if (old) old->Release();
    return *this;
}

anmState::~anmState()
{
    if (mTarget) mTarget->Release();
}

anm::CAnimState* anmState::Resolve() const { return IsEmpty() ? nullptr : mGetter(mTarget); }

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
    if (anm::CAnimState* s = Resolve()) s->mClock.SetAverage(average);
}

} // namespace qor
