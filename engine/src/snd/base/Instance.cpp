// A sound instance (see Instance.h).
#include "snd/base/Instance.h"

#include "snd/base/ChannelBase.h"
#include "snd/base/SoundBase.h"
#include "vyn/mem/memory.h"

namespace qor::snd {

CInstance::CInstance(CChannelBase* channel, CSoundBase* sound, float startOffset) : mChannel(channel), mSound(sound)
{
    SetFresh(startOffset);
}

// Shared by the constructor and _Renew, so a reused instance starts like a new one. mSound must be
// set first, because the default pitch and volume come from it.
void CInstance::SetFresh(float startOffset)
{
    mState.store(eStopped, std::memory_order_relaxed);
    mPosition = GVec3<float>(0.0f, 0.0f, 0.0f);
    mPitch = mSound ? mSound->GetDefaultPitch() : 1.0f;
    mDuration = 0.0;
    mVolume = mSound ? mSound->GetDefaultVolume() : 1.0f;
    mLoop = false;
    mLoopCount = 0;
    mDurationStale = true;
    mStartOffset = startOffset;
}

void CInstance::_Renew(CSoundBase* sound, float startOffset, dtl::CRefPtr<CSoundBase>& oldSound)
{
    if (mSound.get() != sound) {
        // The old sound is handed out, not dropped here: the channel calls this under its lock and
        // lets the sound go after unlocking.
        oldSound = static_cast<dtl::CRefPtr<CSoundBase>&&>(mSound);
        mSound = sound;
    }
    SetFresh(startOffset);
}

CInstance::~CInstance() = default;

void CInstance::DeleteMe()
{
    // The channel is held across: it keeps the memory, and it may go with
    // this last reference.
    dtl::CRefPtr<CChannelBase> channel(static_cast<dtl::CRefPtr<CChannelBase>&&>(mChannel));
    // Gives the start of the complete object, the address the block was allocated at; it must be
    // found while the object still exists.
    void* block = dynamic_cast<void*>(this);
    this->~CInstance();
    // The block becomes a spare for a later Play. If this was the channel's last reference, its
    // destructor then frees the block with the other spares.
    if (channel)
        channel->_KeepInstanceBlock(block);
    else
        vyn::mem::Free(block);
}

double CInstance::ComputeDuration()
{
    const double sound = mSound ? static_cast<double>(mSound->GetDuration()) : 0.0;
    // A sound of length 3 at pitch 1.5 lasts 2, and with 4 loops 8. Pitch 0 gives 0 instead of a
    // division by zero, and a loop count of 0 or less uses kEndlessLoopPasses.
    double duration = mPitch != 0.0f ? sound / static_cast<double>(mPitch) : 0.0;
    if (mLoop) duration *= mLoopCount > 0 ? mLoopCount : kEndlessLoopPasses;
    mDuration = duration;
    mDurationStale = false;
    return mDuration;
}

void CInstance::MarkChanged()
{
    if (GetState() == ePlaying && mChannel) mChannel->SetNeedUpdate(true);
}

void CInstance::SetVolume(float volume)
{
    if (!mChannel) {
        mVolume = volume;
        return;
    }
    TChannelLock lock(*mChannel);
    _SetVolumeLocked(volume);
}

// The caller must hold the channel's lock, if there is a channel; Play uses this to set the volume
// in the same locked step as the queueing.
void CInstance::_SetVolumeLocked(float volume)
{
    mVolume = volume;
    MarkChanged();
}

void CInstance::SetPosition(const GVec3<float>& position)
{
    if (!mChannel) {
        mPosition = position;
        return;
    }
    TChannelLock lock(*mChannel);
    mPosition = position;
    MarkChanged();
}

void CInstance::SetPitch(float pitch)
{
    if (!mChannel) return;
    TChannelLock lock(*mChannel);
    mPitch = pitch;
    mDurationStale = true;
    MarkChanged();
    // The channel's finish time sums the durations in its queue, so it is redone once the new
    // pitch has marked this one stale.
    mChannel->RecalculateFinishTime();
}

void CInstance::_SetLoopLocked(bool loop, int count)
{
    mLoop = loop;
    mLoopCount = count;
    mDurationStale = true;
    MarkChanged();
    if (mChannel) mChannel->RecalculateFinishTime();
}

void CInstance::SetLoop(bool loop, int count)
{
    if (!mChannel) return;
    TChannelLock lock(*mChannel);
    _SetLoopLocked(loop, count);
}

float CInstance::GetPendingTime() { return GetState() == ePlaying && mChannel ? mChannel->GetPendingTime() : 0.0f; }

float CInstance::GetCurrentTime() { return GetState() == ePlaying && mChannel ? mChannel->GetCurrentTime() : 0.0f; }

void CInstance::Stop()
{
    // This check runs without the lock, but Skip searches the queue under it, so an instance that
    // has left meanwhile is simply not found.
    if (GetState() == eStopped || !mChannel) return;
    // The channel takes its own reference for the call.
    mChannel->Skip(dtl::CRefPtr<CInstance>(this));
}

} // namespace qor::snd
