#pragma once
// Tasks: long or recurring work that the engine steps again and again, one
// step per call, until the task reports that it is finished. Tasks live in
// task queues (vyn/time/CQueueTask.h); game code and the other modules see
// them only through the counted handle qor::vynTask.
//
// Main thread only, no locks.

#include <cstdint>

#include "dtl/any_ptr.h"
#include "dtl/delegate.h"
#include "dtl/refcount.h"
#include "vyn/strings/HashString.h"

namespace qor {

class vynTaskQueue;

namespace vyn {
class CTask;
class CTaskQueue;
} // namespace vyn

// Handle on a task: one pointer holding a counted reference (or nothing).
// Every operation accepts an empty handle. A step's delegate hands its
// handle over as that pointer (see dtl::handoff below).
class vynTask {
public:
    // State of a task, and of a queue.
    enum EState : std::int32_t {
        eRunning = 0,  // wants more steps
        ePaused = 1,   // final: never stepped again
        eFinished = 2, // final: done, or removed from its queue
        eError = 3,    // final: the task failed
    };

    // The step delegate: called with the step number (0 on the first call), a
    // handle on the task itself (through which it may set its progress) and
    // the task's own copy of its user data, which it may read and replace.
    // It returns the task's new state; a value outside the four states counts
    // as an error.
    using TDelegate = ::qor::dtl::delegate<EState(int, vynTask, ::qor::dtl::any_ptr&)>;

    vynTask() = default;
    explicit vynTask(vyn::CTask* task);
    vynTask(const vynTask& other);
    vynTask(vynTask&& other) noexcept;
    vynTask& operator=(const vynTask& other);
    vynTask& operator=(vynTask&& other) noexcept;
    ~vynTask();

    bool IsOk() const { return bool(mTask); }
    // The task's state; eError for an empty handle.
    EState GetState() const;
    void SetProgress(float progress);
    // A polling task waits on what arrives between frames (sockets, answers,
    // timers): its one step a frame does all there is to do, so a frame with
    // time left in the task-queue budget gives it no further steps. Off by
    // default; nothing for an empty handle.
    void SetPolling(bool polling);
    bool IsPolling() const;
    // The progress (1.0 means done); 0.0 for an empty handle.
    float GetProgress() const;
    // The task's name; the empty hash string for an empty handle.
    vyn::HashString<vyn::CHStrMgrNS> GetName() const;
    // A handle on the queue that holds the task. Empty for an empty handle
    // and once the task has left its queue (removed, finished and dropped, or
    // its queue destroyed), so it never refers to a destroyed queue.
    vynTaskQueue GetTaskQueue();

    vyn::CTask* Get() const { return mTask; }
    bool operator==(const vynTask& other) const { return mTask == other.mTask; }

private:
    friend struct ::qor::dtl::handoff<vynTask>;

    // The counted reference, held by hand so that a delegate can take it
    // over as the bare pointer (null for an empty handle).
    vyn::CTask* mTask = nullptr;
};

// A step's handle crosses the delegate's call as the bare pointer, its
// reference going with it: the queue's call builds the handle in a register
// and the step's parameter takes it over.
template <> struct dtl::handoff<vynTask> {
    static constexpr bool enabled = true;
    using pointer = vyn::CTask*;
    static pointer give(vynTask&& task) noexcept
    {
        vyn::CTask* held = task.mTask;
        task.mTask = nullptr;
        return held;
    }
    static vynTask take(pointer held) noexcept
    {
        vynTask task;
        task.mTask = held;
        return task;
    }
};

// Debug label of a task state, "[unknown]" for other values.
const char* TaskStateLabel(vynTask::EState state);

namespace vyn {

// One task. Created by its queue from the runtime allocator; deletes itself
// when the last reference goes.
class CTask : public ::qor::dtl::CRefCount {
public:
    CTask(const vynTask::TDelegate& delegate, const ::qor::dtl::any_ptr& userData, const HashString<CHStrMgrNS>& name,
          CTaskQueue* queue);
    ~CTask() override;

    // One step: calls the delegate with the step number (then increments it).
    // The returned state is stored only while the task is still running, so a
    // task removed during its own step stays finished. Returns the stored state.
    vynTask::EState Update();
    void DrawDebugInfo(int* y, int lineHeight) const;

    vynTask::EState GetState() const { return mState; }
    float GetProgress() const { return mProgress; }
    void SetProgress(float progress) { mProgress = progress; }
    bool IsPolling() const { return mPolling; }
    void SetPolling(bool polling) { mPolling = polling; }
    const HashString<CHStrMgrNS>& GetName() const { return mName; }
    CTaskQueue* GetQueue() const { return mQueue; }

private:
    friend class CTaskQueue;

    // Update for a caller that holds the task for the length of the step (a
    // queue, whose list keeps every task until its update ends): no count of
    // its own around the call.
    vynTask::EState StepHeld() { return Settle(CallStep()); }
    // StepHeld in two halves, for a caller that tests the common answer
    // itself: the delegate's call with the next step number, giving its
    // answer as it came, and what the answer does to the task's state.
    int CallStep();
    vynTask::EState Settle(int result);

    // What a queue reads and calls on every step comes first, in the
    // object's first cache line; the rest is for look-ups and debugging.
    int mStepCounter = 0;
    vynTask::EState mState = vynTask::eRunning;
    bool mRemoved = false; // taken out through a removal (counted once in the queue's finished count)
    bool mPolling = false; // see vynTask::SetPolling
    vynTask::TDelegate mDelegate;
    ::qor::dtl::any_ptr mUserData; // not owned: never freed by the task
    HashString<CHStrMgrNS> mName;
    float mProgress = 0.0f;
    CTaskQueue* mQueue; // not counted; cleared when the task leaves the queue's list
};

} // namespace vyn

// The handle's counting is inline: a queue makes and drops a handle on every
// step it takes.
inline vynTask::vynTask(vyn::CTask* task) : mTask(task)
{
    if (mTask) mTask->AddRef();
}
inline vynTask::vynTask(const vynTask& other) : vynTask(other.mTask) {}
inline vynTask::vynTask(vynTask&& other) noexcept : mTask(other.mTask) { other.mTask = nullptr; }
inline vynTask& vynTask::operator=(const vynTask& other)
{
    // The new reference is taken before the old one goes, so assigning a
    // handle on the same task keeps the task alive.
    if (other.mTask) other.mTask->AddRef();
    vyn::CTask* old = mTask;
    mTask = other.mTask;
    if (old) old->Release();
    return *this;
}
inline vynTask& vynTask::operator=(vynTask&& other) noexcept
{
    if (&other != this) {
        vyn::CTask* old = mTask;
        mTask = other.mTask;
        other.mTask = nullptr;
        if (old) old->Release();
    }
    return *this;
}
inline vynTask::~vynTask()
{
    if (mTask) mTask->Release();
}

// Inline: the body of every step a queue takes.
[[gnu::always_inline]] inline int vyn::CTask::CallStep()
{
    const int step = mStepCounter++;
    // The step's handle is built in the delegate's argument slot: no
    // moved-from handle is left here to end after the call.
    return static_cast<int>(mDelegate.call_in_place(step, this, mUserData));
}

[[gnu::always_inline]] inline vynTask::EState vyn::CTask::Settle(int result)
{
    // A task still running that answers running stays as it is: nothing to
    // store on the common step.
    if (result != vynTask::eRunning && mState == vynTask::eRunning) {
        const bool known = result > vynTask::eRunning && result <= vynTask::eError;
        mState = known ? static_cast<vynTask::EState>(result) : vynTask::eError;
    }
    return mState;
}

inline vynTask::EState vyn::CTask::Update()
{
    // The reference taken here keeps the task alive for the length of the
    // call, whatever the step does to its queue or to its handles; the step
    // gets a handle of its own.
    AddRef();
    const vynTask::EState state = StepHeld();
    Release(); // may delete the task when the step dropped every other reference
    return state;
}

} // namespace qor
