#pragma once
// One playing of one sound on one channel, with its own volume, pitch,
// position and loop. The channel's queue holds it while it is queued or
// playing; the game may hold it longer through handles.
//
// The instance holds a reference on its channel, so the channel outlives
// every instance that names it. The setters run on the main thread and take
// the channel's audio lock; the audio thread restarts loops through
// _SetLoopLocked and reads the rest under the same lock.
#include <atomic>

#include "dtl/refcount.h"
#include "numeric/vector.h"
#include "snd/base/SharedRefCount.h"

namespace qor::snd {

class CChannelBase;
class CSoundBase;

class CInstance : public CSharedRefCount {
public:
    enum EState { eQueued = 0, ePlaying = 1, eStopped = 2 };
    // An endless loop counts as this many passes in durations.
    static constexpr int kEndlessLoopPasses = 100;

    CInstance(CChannelBase* channel, CSoundBase* sound, float startOffset);
    ~CInstance() override;
    // The last reference gone: the memory goes back to the channel for its
    // next play (see ChannelBase.h), or to the allocator without a channel.
    void DeleteMe() override;

    // The sound's duration / pitch, times the passes when looping (100 for
    // an endless loop); cached until pitch or loop change. Lock held, or the
    // main thread.
    // Inline: the player reads it for every queued instance of every
    // channel on each play.
    double GetDuration() { return mDurationStale ? ComputeDuration() : mDuration; }

    void SetVolume(float volume);
    // SetVolume with the channel's lock held.
    void _SetVolumeLocked(float volume);
    void SetPosition(const GVec3<float>& position);
    void SetPitch(float pitch);
    void SetLoop(bool loop, int count);
    // The audio thread's SetLoop (lock held): no lock taken.
    void _SetLoopLocked(bool loop, int count);
    float GetPendingTime();
    float GetCurrentTime();
    // Removes the instance from its channel when queued or playing.
    void Stop();
    // Makes the instance a new play of `sound` on the same channel, as if
    // just made; the sound it let go (if another) is handed out in
    // `oldSound`, to drop once the lock is given back. Lock held, the
    // instance off the queue and held by its caller alone.
    void _Renew(CSoundBase* sound, float startOffset, dtl::CRefPtr<CSoundBase>& oldSound);

    int GetState() const { return mState.load(std::memory_order_acquire); }
    void _SetState(int state) { mState.store(state, std::memory_order_release); }
    CChannelBase* GetChannel() const { return mChannel.get(); }
    CSoundBase* GetSound() const { return mSound.get(); }
    float GetVolume() const { return mVolume; }
    float GetPitch() const { return mPitch; }
    bool GetLoop() const { return mLoop; }
    int GetLoopCount() const { return mLoopCount; }
    const GVec3<float>& GetPosition() const { return mPosition; }
    float GetStartOffset() const { return mStartOffset; }

private:
    void MarkChanged();
    // GetDuration once stale: computes and caches it.
    double ComputeDuration();
    // Everything but the channel and the sound as a new instance has it.
    void SetFresh(float startOffset);

    dtl::CRefPtr<CChannelBase> mChannel;
    dtl::CRefPtr<CSoundBase> mSound;
    std::atomic<int> mState{eStopped};
    GVec3<float> mPosition;
    float mPitch;
    double mDuration;
    float mVolume;
    bool mLoop;
    int mLoopCount;
    bool mDurationStale;
    float mStartOffset;
};

} // namespace qor::snd
