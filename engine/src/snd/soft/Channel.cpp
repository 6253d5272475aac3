// The software sound channel (see Channel.h).
#include "snd/soft/Channel.h"

#include "sal/audio/AudioOut.h"
#include "snd/base/Instance.h"
#include "snd/soft/AudioSafeRegion.h"
#include "snd/soft/Device.h"
#include "snd/soft/Sound.h"
#include "snd/soft/mixer/Mixer.h"
#include "vyn/mem/memory.h"

namespace qor::snd {

namespace {

// The cast holds because CSoundBase::Create in this implementation makes nothing but CSound
// objects. An instance without a sound gives null.
const CMixerData* WaveOf(const CInstance* instance)
{
    const CSoundBase* sound = instance->GetSound();
    return sound ? &static_cast<const CSound*>(sound)->GetWave() : nullptr;
}

} // namespace

// The software implementation of the base class's factory. A channel that gets no mixer voice is
// deleted again, so callers see either a working channel or null.
CChannelBase* CChannelBase::Create(CDeviceBase* device)
{
    CChannel* channel = vyn::mem::New<CChannel>(device);
    if (channel && !channel->Init()) {
        vyn::mem::Delete(channel);
        channel = nullptr;
    }
    return channel;
}

// Null without a device, and also while the device has yet to open a deferred output. The lock
// functions then have nothing to lock.
sal::CAudioOut* CChannel::Output() const { return mDevice ? static_cast<CDevice*>(mDevice)->GetAudioOut() : nullptr; }

// Here, beside Output, so that the player's call per channel makes no
// second call.
const void* CChannel::AudioLockId() const { return Output(); }

bool CChannel::Init()
{
    if (!mDevice) return false;
    CDevice* device = static_cast<CDevice*>(mDevice);
    TAudioSafeRegion region(device->GetAudioOut());
    if (device->GetMixer()) {
        // The device's present channel count serves as the voice's index: the channel made when
        // the count is 3 asks for voice 3.
        mVoice = device->GetMixer()->GetChannel(static_cast<unsigned int>(device->GetChannelCount()));
        // From here on the mixer can call _MyUpdate on this channel, which is why the binding is
        // done inside the region.
        if (mVoice) mVoice->SetOnUpdate(CMixerChannel::TOnUpdate(this, &CChannel::_MyUpdate));
    }
    return mVoice != nullptr;
}

CChannel::~CChannel()
{
    // The queue is unlinked under the lock but freed after it, so that the audio thread does not
    // wait while instances and their sounds are destroyed.
    TQueueNode* chain;
    {
        TAudioSafeRegion region(Output());
        chain = _ResetLocked();
        ReleaseVoiceLocked();
    }
    _FreeChain(chain);
}

void CChannel::ReleaseVoiceLocked()
{
    if (mVoice) {
        mVoice->Stop();
        // The callback holds a pointer to this channel, so it must be cleared before the voice is
        // let go, or the mixer would call a channel that is gone.
        mVoice->SetOnUpdate(CMixerChannel::TOnUpdate());
        mVoice = nullptr;
    }
}

// Cuts the channel off from a device that is going away while handles may still hold the channel.
// The device is forgotten last, because Output needs it to find the lock.
void CChannel::Detach()
{
    TQueueNode* chain;
    {
        TAudioSafeRegion region(Output());
        chain = _ResetLocked();
        ReleaseVoiceLocked();
    }
    _FreeChain(chain);
    CollectRetired();
    _ForgetDevice();
}

void CChannel::LockAudio()
{
    sal::CAudioOut* output = Output();
    if (output) output->Lock();
    // Remembered so that UnlockAudio releases exactly what was locked, even if the device has
    // opened its output in between.
    mLockedOutput = output;
}

void CChannel::UnlockAudio()
{
    sal::CAudioOut* output = mLockedOutput;
    // Cleared while the lock is still held: after Unlock, the field may already belong to the next
    // thread that locks.
    mLockedOutput = nullptr;
    if (output) output->Unlock();
}

int CChannel::GetState()
{
    if (mQueueLength == 0) return eIdle;
    if (!IsPlaying()) return eWaiting;
    if (mVoice && !mVoice->IsDone()) return ePlaying;
    // The voice has run out but _MyUpdate has not yet moved the queue on. A paused channel still
    // reports playing here.
    return IsPaused() ? ePlaying : eFinishing;
}

void CChannel::SkipPlayingInstance()
{
    if (mVoice) {
        mVoice->Stop();
        // Stop clears the voice's pause; a paused channel keeps it paused.
        mVoice->SetPaused(IsPaused());
    }
}

void CChannel::_SetPausedLocked(bool paused)
{
    if (mVoice) mVoice->SetPaused(paused);
}

float CChannel::GetCurrentTime()
{
    TChannelLock lock(*this);
    if (mQueueLength == 0 || !IsPlaying() || !mVoice) return 0.0f;
    return static_cast<float>(mVoice->GetCurrentTime()) / 1000.0f;
}

float CChannel::GetPendingTime()
{
    TChannelLock lock(*this);
    double now = 0.0;
    return GetPendingTimeLocked(now);
}

// The caller must hold the audio lock, since the audio thread unlinks nodes from this queue. The
// clock argument is not needed: the voice itself knows what it has left.
float CChannel::GetPendingTimeLocked(double& /*now*/)
{
    if (mQueueLength == 0) return 0.0f;
    double pending = 0.0;
    TQueueNode* node = mQueue.mNext;
    // The playing instance counts with what its voice has left, the waiting ones with their full
    // duration. With 500 ms left and sounds of 2 s and 1 s behind it, the result is 3.5 s.
    if (IsPlaying()) {
        pending += mVoice ? static_cast<double>(mVoice->GetTimeLeft()) / 1000.0 : 0.0;
        node = node->mNext;
    }
    // The queue is a ring closed by mQueue itself, so reaching its address ends the walk.
    for (; node != &mQueue; node = node->mNext) pending += node->mInstance->GetDuration();
    return static_cast<float>(pending);
}

void CChannel::VoiceParams(CInstance* instance, float& volume, float& pan) const
{
    float attenuation = 1.0f;
    pan = 0.0f;
    if (!Is2D()) {
        attenuation = ComputeSoundAttenuation(instance->GetPosition());
        pan = ComputeSoundPanning(instance->GetPosition(),
                                  mDevice ? mDevice->GetListenerAtVector() : GVec3<float>(0.0f, -1.0f, 0.0f));
    }
    // The three factors multiply: attenuation 0.5, instance volume 0.8 and channel volume 0.5 give
    // 0.2. A 2D channel keeps attenuation 1 and pan 0.
    volume = attenuation * instance->GetVolume() * GetVolume();
}

void CChannel::UpdateCaseWaiting()
{
    if (mQueueLength == 0 || !mVoice) return;
    CInstance* first = mQueue.mNext->mInstance.get();
    float volume;
    float pan;
    VoiceParams(first, volume, pan);
    mVoice->Play(WaveOf(first), volume, first->GetStartOffset(), pan, first->GetPitch());
    first->_SetState(CInstance::ePlaying);
    // Play has just been given the current volume, pan and pitch, so an update still pending would
    // only repeat them.
    mNeedUpdate = false;
    mPlaying = true;
    // The time the device last handed the channel: the audio thread reads
    // no clock.
    mStartTime = GetClock();
    RecalculateFinishTime();
}

void CChannel::_updateInstanceParameters(CInstance* instance)
{
    float volume;
    float pan;
    VoiceParams(instance, volume, pan);
    mVoice->SetParams(volume, pan, instance->GetPitch());
}

void CChannel::UpdateCasePlaying()
{
    if (GetNeedUpdate() && mVoice && mQueueLength != 0) _updateInstanceParameters(mQueue.mNext->mInstance.get());
    mNeedUpdate = false;
}

// Moves the queue on when the voice has finished: it repeats the first instance or retires it,
// then starts whatever is first. The mixer calls it through the voice's update callback.
bool CChannel::_MyUpdate()
{
    if (!mVoice) return false;
    if (mQueueLength != 0 && mVoice->IsDone()) {
        CInstance* first = mQueue.mNext->mInstance.get();
        // Only an instance that was started can have finished. One still waiting at the head goes
        // straight to UpdateCaseWaiting.
        if (first->GetState() == CInstance::ePlaying) {
            const int count = first->GetLoopCount();
            // A sound that cannot advance (no frames, pitch 0) ends at once:
            // restarting it would loop here for good.
            if (first->GetLoop() && count != 1 && mVoice->CanAdvance(WaveOf(first), first->GetPitch())) {
                // The count includes the pass just ended: 3 goes to 2, then to 1, and the sound
                // stops after three passes. A count of 0 is never lowered and repeats until
                // stopped.
                if (count != 0) first->_SetLoopLocked(true, count - 1);
                // The voice is still done, so UpdateCaseWaiting below starts the same instance
                // again from its start offset.
                mPlaying = false;
            } else {
                SkipPlayingInstance();
                TQueueNode* node = _UnlinkFirst();
                first->_SetState(CInstance::eStopped);
                mPlaying = false;
                // The main thread frees it: this thread never frees.
                _Retire(node);
            }
        }
    }
    // After a retirement the voice is done as well, so the next instance starts within this same
    // call.
    if (!mVoice->IsDone())
        UpdateCasePlaying();
    else
        UpdateCaseWaiting();
    return mQueueLength != 0;
}

} // namespace qor::snd
