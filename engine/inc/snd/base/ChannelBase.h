#pragma once
// The platform-neutral half of a sound channel: a queue of instances played
// one after another (the playing one first), the channel's volume, 2D flag
// and attenuation distances, and the times at which its queue started and
// will finish. The software channel (snd/soft/Channel.h) drives the mixer.
//
// Threads: the queue is shared with the audio thread. Every main-thread
// change of the queue or of what the audio thread reads happens inside the
// channel's audio lock (LockAudio/UnlockAudio, the output's mutex for the
// software channel): Play, SetVolume, SetAs2D, SetAttenuationDistances and
// the instance setters take it themselves; the software channel's Reset,
// Skip, Pause, Resume and time queries take it too. The lock is not
// recursive: functions marked "lock held" are called with it held and never
// take it. The audio thread never frees: a finished instance it removes is
// put on the retired list (a lock-free push), and the main thread takes it
// back (CollectRetired, or the next play).
//
// Memory: queue nodes and instances are kept for reuse on spare lists the
// channel owns, so a play in the steady state allocates nothing. A node goes
// back once unlinked and emptied; an instance only when its last reference
// goes (CInstance::DeleteMe), so nothing still referenced is ever reused.
// Any thread may give back (lock-free pushes); taking happens only under
// the audio lock, one taker at a time, which keeps the stacks free of ABA.
#include <atomic>

#include "dtl/refcount.h"
#include "numeric/vector.h"
#include "snd/base/Instance.h"
#include "snd/base/SharedRefCount.h"
#include "snd/base/SoundBase.h"
#include "snd/base/Policies.h"

namespace qor::snd {

class CDeviceBase;
class CSoundBase;

class CChannelBase : public CSharedRefCount {
public:
    enum EState { eIdle = 0, eWaiting = 1, ePlaying = 2, eFinishing = 3 };

    // One queued instance; nodes come from the runtime allocator and are
    // kept on the channel's spare list between uses.
    struct TQueueNode {
        TQueueNode* mPrev = nullptr;
        TQueueNode* mNext = nullptr;
        dtl::CRefPtr<CInstance> mInstance;
    };

    explicit CChannelBase(CDeviceBase* device);
    // Frees whatever is still queued or retired.
    ~CChannelBase() override;

    // The platform's channel factory (the software channel); null when no
    // channel can be made.
    [[nodiscard]] static CChannelBase* Create(CDeviceBase* device);

    virtual int GetState() { return eIdle; }
    virtual void UpdateCaseFinishing() {}
    virtual void UpdateCaseWaiting() {}
    virtual void UpdateCasePlaying() {}
    virtual void PausePlatform() {}
    virtual void ResumePlatform() {}
    // Queues an instance of `sound` (see EChannelPolicy); null
    // when the policy refuses, the channel is not valid or memory runs out.
    // Takes the lock once, for the reset of ePolicyReset and the queuing
    // both (see _PlayLocked).
    virtual dtl::CRefPtr<CInstance> Play(CSoundBase* sound, EChannelPolicy policy, float startOffset);
    // What a play sets besides the queue, in the same taking of the lock (a
    // second taking for each setting cost a play dearly).
    struct TPlayWith {
        bool mSetVolume = false; // the new instance's volume, when it plays
        float mVolume = 1.0f;
        bool mSetChannelVolume = false; // the channel's volume, played or not
        float mChannelVolume = 1.0f;
    };
    // Play with `with`; the instance goes to `handBack` when given (taking a
    // reference costs a play that nobody names). True when it plays.
    bool Play(CSoundBase* sound, EChannelPolicy policy, float startOffset, const TPlayWith& with,
              dtl::CRefPtr<CInstance>* handBack);
    virtual void Pause();
    virtual void Resume();
    // Stops the playing instance and drops everything queued.
    virtual void Reset();
    // Removes `instance` from the queue (stopping it when it plays).
    virtual void Skip(dtl::CRefPtr<CInstance> instance);
    virtual void SkipPlayingInstance() {}
    virtual void SetAttenuationDistances(float min, float max);
    virtual void SetAs2D();
    // Seconds from the channel's time until the queue finishes (negative
    // once passed).
    virtual float GetPendingTime();
    // The same with the audio lock already held (LockAudio), measured
    // against `now` where the time matters, so that channels compared
    // together are measured at one time; a negative `now` is taken from the
    // channel's time here, on first need, and kept.
    virtual float GetPendingTimeLocked(double& now);
    // What LockAudio locks, to tell channels that share one lock (null:
    // nothing).
    virtual const void* AudioLockId() const { return nullptr; }
    // Seconds into the first instance at the channel's time; 0 for an empty
    // queue.
    virtual float GetCurrentTime();
    // The audio lock (nothing in the base).
    virtual void LockAudio() {}
    virtual void UnlockAudio() {}
    // Called when the device goes: empties the queue, forgets the device and
    // clears the valid flag.
    virtual void Detach();

    // The time (seconds) the channel goes by from now on: what drives it
    // (its device's update) hands it the clock reading of the frame. Any
    // thread; the audio thread reads it when it starts the next instance.
    void AdvanceClock(double now) { mNow.store(now, std::memory_order_relaxed); }
    // The last time the channel was handed (0 before the first).
    double GetClock() const { return mNow.load(std::memory_order_relaxed); }

    bool IsValid() const { return mValid.load(std::memory_order_relaxed); }
    bool IsPlaying() const { return mPlaying.load(std::memory_order_relaxed); }
    bool IsPaused() const { return mPaused.load(std::memory_order_relaxed); }
    bool Is2D() const { return m2D.load(std::memory_order_relaxed); }
    CDeviceBase* GetDevice() const { return mDevice; }

    void SetVolume(float volume);
    float GetVolume() const { return mVolume.load(std::memory_order_relaxed); }
    void SetNeedUpdate(bool needUpdate) { mNeedUpdate.store(needUpdate, std::memory_order_relaxed); }
    bool GetNeedUpdate() const { return mNeedUpdate.load(std::memory_order_relaxed); }
    double GetFinishTime() const { return mFinishTime; }
    double GetStartTime() const { return mStartTime; }
    int GetQueueLength() const { return mQueueLength; }
    // The instance at `index` of the queue (0: the first), null past the end.
    // Lock held or single-threaded use.
    CInstance* GetQueued(int index) const;
    float GetMinDistance() const { return mMinDistance.load(std::memory_order_relaxed); }
    float GetMaxDistance() const { return mMaxDistance.load(std::memory_order_relaxed); }

    // Finish time = start time + every queued instance's duration. Lock held.
    void RecalculateFinishTime();
    // The common state step (the base device's Update, which hands the
    // channel its time first).
    void Update();
    void UpdateCaseFinishingCommon();
    // Gain 0..1 by distance from the listener.
    float ComputeSoundAttenuation(const GVec3<float>& position) const;
    // Pan -1 (left) .. +1 (right) relative to the listener; 0 for a sound
    // without a position or one straight above or below the listener.
    float ComputeSoundPanning(const GVec3<float>& position, const GVec3<float>& atVector) const;

    // Frees the instances the audio thread retired. Main thread, lock not held.
    void CollectRetired();

    // What a play leaves for after the lock is given back: nodes to give
    // back (_Recycle) and the sound a renewed instance let go (dropped last).
    struct TPlayRest {
        TQueueNode* mNodes = nullptr;
        dtl::CRefPtr<CSoundBase> mSound;
    };
    // The play itself, lock held (what Play does between taking and giving
    // back the lock): the reset of ePolicyReset, the retired nodes taken,
    // the instance queued. A node the reset or the audio thread freed is
    // played again at once, and its instance with it when nothing else
    // holds that instance. Then `with` is applied. The instance queued, held
    // by the queue (name it only while the lock is held), or null.
    CInstance* _PlayLocked(CSoundBase* sound, EChannelPolicy policy, float startOffset, const TPlayWith& with,
                           TPlayRest& rest);
    // _PlayLocked without `with`.
    CInstance* _QueueLocked(CSoundBase* sound, EChannelPolicy policy, float startOffset, TPlayRest& rest);
    // Lock not held: makes sure one node and one instance are spare, so
    // _PlayLocked allocates nothing under the lock.
    void _Reserve();
    // Lock not held: empties the nodes of `chain` onto the spare list,
    // dropping their instances (which may drop sounds).
    void _Recycle(TQueueNode* chain);
    // The memory of a destroyed instance of this channel, kept for reuse.
    // Any thread, lock not held.
    void _KeepInstanceBlock(void* block);
    bool HasRetired() const { return mRetired.load(std::memory_order_acquire) != nullptr; }

protected:
    // Unlinks the first node (the queue must not be empty); lock held.
    TQueueNode* _UnlinkFirst();
    void _Unlink(TQueueNode* node);
    // Unlinks every node, marks their instances stopped and returns them
    // chained through mNext; lock held. Free them with _FreeChain.
    TQueueNode* _UnlinkAll();
    static void _FreeChain(TQueueNode* chain);
    // Audio thread, lock held: hands a finished node to the main thread.
    void _Retire(TQueueNode* node);
    // Main thread: forgets the device and clears the valid flag.
    void _ForgetDevice();
    // Lock held: the platform's part of Pause (true) and Resume (false).
    virtual void _SetPausedLocked(bool paused) { (void)paused; }
    // Base Reset with the lock held; returns the dropped nodes to free.
    TQueueNode* _ResetLocked();
    // Base Skip with the lock held; returns the removed node (or null).
    TQueueNode* _SkipLocked(CInstance* instance);

    CDeviceBase* mDevice;
    TQueueNode mQueue; // sentinel: mNext the first node, mPrev the last
    int mQueueLength = 0;
    std::atomic<bool> mValid{true};
    std::atomic<bool> mPlaying{false};
    std::atomic<bool> mPaused{false};
    double mStartTime = 0.0;
    double mFinishTime = 0.0;
    double mPauseTime = 0.0;
    std::atomic<double> mNow{0.0}; // handed by what drives the channel (AdvanceClock)
    std::atomic<bool> mNeedUpdate{false};
    std::atomic<bool> m2D{false};
    std::atomic<float> mVolume{1.0f};
    std::atomic<float> mMinDistance{1.0f};
    std::atomic<float> mMaxDistance{1.0f};
    std::atomic<TQueueNode*> mRetired{nullptr}; // audio thread to main thread, lock-free

private:
    // A spare instance block: the memory of a destroyed CInstance.
    struct TSpareBlock {
        TSpareBlock* mNext;
    };
    TQueueNode* _TakeSpareNode();
    void* _TakeSpareInstanceBlock();

    std::atomic<TQueueNode*> mSpareNodes{nullptr};      // emptied nodes, chained through mNext
    std::atomic<TSpareBlock*> mSpareInstances{nullptr}; // destroyed instances' memory
};

// Holds a channel's audio lock for a scope.
class TChannelLock {
public:
    explicit TChannelLock(CChannelBase& channel) : mChannel(channel) { mChannel.LockAudio(); }
    ~TChannelLock() { mChannel.UnlockAudio(); }
    TChannelLock(const TChannelLock&) = delete;
    TChannelLock& operator=(const TChannelLock&) = delete;

private:
    CChannelBase& mChannel;
};

} // namespace qor::snd
