#pragma once
// The fade queue: plays a sequence of animations onto one property table
// with cross-fades. Users append waiting animations with their source and
// transition parameters; each starts when the running one reaches its
// transition point, fades in over the older ones through a chain of fade
// players, fires the timed events registered for its instance, and adds its
// root motion to the queue's accumulated root transform. An update is split
// at transition and root-motion points so that none falls inside a step.
//
//   int id = queue->Add(ref, source, transition);
//   queue->RegisterAnimEvent(id, 250);
//   queue->Update(16);            // events in queue->mFired
//
// Times are integer milliseconds; ids start at 1 and 0 means failure.
// Main thread only.

#include <cstdint>

#include "anm/api/CFadePlayer.h"
#include "anm/api/CRootPlayerBase.h"
#include "anm/api/CTransQueue.h"
#include "anm/api/anmAPI.h"
#include "dtl/refcount.h"
#include "dtl/vector.h"
#include "vyn/ptable/CPropTable.h"

namespace qor {

// An event fired by a fade queue.
struct TAnimEvent {
    int mType = 0;      // 2: fired by a fade queue
    int mId = 0;        // the registration's event id
    int mInstance = 0;  // the animation instance
    int mTime = 0;      // ms from the start of the step, plus the queue's time offset
    int mEventTime = 0; // the registered time
    int mUser = 0;      // not set by the queue
};

} // namespace qor

namespace qor::anm {

class CFadeQueueBase {
public:
    struct TAnimTimeEvent {
        int mId = 0;
        int mInstance = 0;
        int mTime = 0;
    };

    // Removes every registry entry of `instance`.
    void EraseFromRegistry(int instance);

    numeric::TQuaternion<float> mRootRotation{0.0f, 0.0f, 0.0f, 1.0f};
    TRootFrame mRootTransform;
    CPropTable mOutput;
    std::uint32_t mMaxFadePlayers = 3;
    // Beyond this many fired events the oldest are dropped at the next time
    // step, down to half of it: readers that come by once per frame find
    // everything new, and a looping animation's list stays bounded.
    static constexpr std::uint32_t kMaxFired = 512;

    // Drops the oldest fired events when the list is over its bound.
    void TrimFired();
    // Index of the first event of the time step in progress.
    std::uint32_t GetFiredMark() const { return mFiredMark; }
    // Events dropped from the front so far: the serial of mFired[i] is
    // mFiredBase + i, so a reader can resume where it stopped.
    std::uint64_t GetFiredBase() const { return mFiredBase; }

    dtl::vector<TAnimTimeEvent> mRegistry;
    // Fired events: each time step's events in time order, after those of
    // earlier steps.
    dtl::vector<TAnimEvent> mFired;
    int mTimeOffset = 0;

protected:
    std::uint32_t mFiredMark = 0;
    std::uint64_t mFiredBase = 0;
};

class CFadeQueue : public dtl::CRefCount, public CFadeQueueBase {
public:
    // A queue whose players come from the module of `parts`, which it holds
    // and on which it is listed while it lives (Create).
    explicit CFadeQueue(CModuleParts& parts);
    ~CFadeQueue() override;
    CFadeQueue(const CFadeQueue&) = delete;
    CFadeQueue& operator=(const CFadeQueue&) = delete;

    // A new queue on `parts` from the runtime allocator, without references;
    // null without memory. Released through its count.
    [[nodiscard]] static CFadeQueue* Create(CModuleParts& parts);
    // The parts the queue was made on.
    CModuleParts& GetParts() const { return *mParts; }

    // Appends a waiting animation; its instance id, or 0 when `ref` has no
    // usable head. A queue without output takes the head's default table
    // when the animation starts.
    int Add(const res::CResRef& ref, const anmSourceInfo& source, const anmTransitionInfo& transition);

    void SetOutput(const CPropTable& table);
    void Update(int ms);
    void UpdateTime(int ms);
    void UpdateTime(int ms, TTransform& t);
    void UpdateActiveTime(int ms, TTransform& t);
    void UpdateOutput();
    void ActiveNext();
    void PrunePlayers();

    CAnimState* GetState();
    int GetSynchroTime();
    int RegisterAnimEvent(int instance, int time);
    // 0 when the instance is unknown or not an animation.
    int RegisterAnimEventFromFrame(int instance, float position);
    bool ExistsInstance(int instance) const;
    res::CResRef GetResourceFromID(int instance) const;
    std::uint32_t GetNumActive() const;
    std::uint32_t GetNumSources() const { return GetNumActive() + mTrans.mWaiting.size(); }
    bool IsFinished() const;
    void CancelActive();
    void CancelWaiting();

    CFadePlayer* GetActive() const { return mActive.get(); }

    // The state getter of the state facade.
    static CAnimState* GetStateOf(dtl::CRefCount* target);

    CTransQueue mTrans;

private:
    // Runs the active chain for one sub-step.
    void StepActive(int ms, TTransform& t);
    static int TakeId(int& counter);

    // The module's end cancels the active animations of every queue listed
    // on its parts, while its pools still stand: the players go back where
    // they came from, and a queue its holder lets go of later (shut-down
    // releases things in its own order) has none left to free.
    friend class CModuleParts;
    friend class CAPI;

    dtl::CRefPtr<CModuleParts> mParts;
    // The active link; it owns the older chain.
    TFadeLink mActive;
    // Links of the list of the queues on the same parts.
    CFadeQueue* mLivePrev = nullptr;
    CFadeQueue* mLiveNext = nullptr;
    bool mClearEvents = true;
    int mNextInstance = 0;
    int mNextEvent = 0;
};

} // namespace qor::anm

namespace qor {

// Handle on a fade queue; copies share it. Operations on an empty handle
// answer 0 or false and do nothing, except IsEmpty (true).
class anmQueue {
public:
    anmQueue() = default;
    explicit anmQueue(anm::CFadeQueue* queue) : mQueue(queue) {}
    // Copies only, as before: a moved-from handle keeps its object.
    anmQueue(const anmQueue& other) = default;
    anmQueue& operator=(const anmQueue& other) = default;

    anm::CFadeQueue* Get() const { return mQueue.get(); }

    void SetMaxBlendTime(int ms);
    int GetMaxBlendTime() const;
    void SetMaxTransitionTime(int ms);
    int GetMaxTransitionTime() const;
    void SetMaxFadePlayers(unsigned count);
    unsigned GetMaxFadePlayers() const;
    unsigned GetNumWaiting() const;
    unsigned GetNumActive() const;
    unsigned GetNumSources() const;
    bool IsEmpty() const;
    void CancelActive();
    void CancelWaiting();
    void Cancel();

private:
    dtl::CRefPtr<anm::CFadeQueue> mQueue;
};

} // namespace qor
