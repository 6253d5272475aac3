#pragma once
// Task queues. A synchronous queue works through its tasks strictly one
// after another; an asynchronous queue gives every running task a step in
// turn. The task-queue manager (vyn/time/CQueueManager.h) updates all queues
// once per frame under a time budget; no step may block.
//
// States: a queue is created finished and empty, AddTask makes it running,
// updates move it between running and finished. Paused and error are final:
// the queue is never stepped again and tasks added later never run.
// A task that fails (returns error):
//  - in a synchronous queue stops the queue for good (later tasks depend on
//    the earlier ones): the queue takes the error state;
//  - in an asynchronous queue ends only itself: it keeps its error state,
//    leaves the queue, and the other tasks go on. Asynchronous queues are
//    shared by unrelated work (the manager's default queues), where one
//    failure must not stop everything else.
// Either way the failure is reported through the failed-check notification.
//
// Main thread only, no locks. A step may add tasks to any queue (they join
// the running update when the position reaches them) and remove tasks,
// itself included: while a queue updates, removals only mark tasks, and the
// list is compacted when the update ends.

#include <cstdint>

#include "dtl/refcount.h"
#include "dtl/vector.h"
#include "vyn/strings/HashString.h"
#include "vyn/time/CTask.h"
#include "vyn/time/CTemplateTimer.h"

namespace qor {

// Handle on a queue: one pointer holding a counted reference (or nothing).
class vynTaskQueue {
public:
    enum EType : std::int32_t {
        eSynchronous = 0,
        eAsynchronous = 1,
    };

    vynTaskQueue() = default;
    explicit vynTaskQueue(vyn::CTaskQueue* queue);
    vynTaskQueue(const vynTaskQueue& other);
    vynTaskQueue(vynTaskQueue&& other) noexcept;
    vynTaskQueue& operator=(const vynTaskQueue& other);
    vynTaskQueue& operator=(vynTaskQueue&& other) noexcept;
    ~vynTaskQueue();

    bool IsOk() const { return bool(mQueue); }
    // The queue's state; eError for an empty handle.
    vynTask::EState GetState() const;
    // The queue's name; the empty hash string for an empty handle.
    vyn::HashString<vyn::CHStrMgrNS> GetName() const;
    // Creates a running task at the end of the queue; the queue holds a
    // reference on it and keeps it after the caller drops the handle. The
    // user data is copied; what it points at stays the caller's. An empty
    // queue handle, an empty delegate or no memory gives an empty task
    // handle and adds nothing.
    vynTask AddTask(const vynTask::TDelegate& delegate, const ::qor::dtl::any_ptr& userData,
                    const vyn::HashString<vyn::CHStrMgrNS>& name);
    // Marks the task finished and takes it out of the queue (at the end of
    // the running update when called from a step). False for empty handles
    // or a task that this queue does not hold.
    [[nodiscard]] bool RemoveTask(const vynTask& task);
    // Runs the queue without time limit until it is no longer running (so it
    // does not return while a task keeps answering running); eError for an
    // empty handle.
    vynTask::EState FinishNow();

    vyn::CTaskQueue* Get() const { return mQueue.get(); }
    bool operator==(const vynTaskQueue& other) const { return mQueue == other.mQueue; }

private:
    ::qor::dtl::CRefPtr<vyn::CTaskQueue> mQueue;
};

// Debug label of a queue state, "[unknown state]" for other values.
const char* QueueStateLabel(vynTask::EState state);

namespace vyn {

class CTaskQueue : public ::qor::dtl::CRefCount {
public:
    using TTimer = time::CTemplateTimer<int>;
    // Deadline meaning "no time limit".
    static constexpr int kNoDeadline = -1;

    // An empty queue in the finished state. A type other than synchronous or
    // asynchronous turns every update into the error state.
    CTaskQueue(const HashString<CHStrMgrNS>& name, vynTaskQueue::EType type);
    // Marks every task still held finished (their handles stay valid and
    // report finished, with no queue).
    ~CTaskQueue() override;

    // See vynTaskQueue::AddTask; returns null on failure.
    ::qor::dtl::CRefPtr<CTask> AddTask(const vynTask::TDelegate& delegate, const ::qor::dtl::any_ptr& userData,
                                       const HashString<CHStrMgrNS>& name);
    [[nodiscard]] bool RemoveTask(const ::qor::dtl::CRefPtr<CTask>& task);
    bool RemoveTask(CTask* task);

    // One update. `deadline` is a value of the timer's elapsed time at which
    // the queue stops taking further steps, or kNoDeadline (also used when
    // `timer` is null). In single-step mode a synchronous queue steps its
    // first unfinished task once and an asynchronous queue steps each running
    // task once. Every update of a running queue takes at least one step; a
    // step is never cut short. A queue that is not running (paused, error,
    // finished and empty) returns its state without stepping; a call made
    // from inside one of this queue's own steps does nothing either.
    vynTask::EState Update(TTimer* timer, int deadline, bool singleStep);
    vynTask::EState FinishNow() { return Update(nullptr, kNoDeadline, false); }

    // Recomputes the state and the running and paused counts.
    void CalculateState();
    // (tasks taken out through a removal + finished tasks + progress of the
    // others) / (tasks in the list + tasks taken out); 1.0 with no task at all.
    float CalculateProgress() const;
    bool WorkToDo() const { return mRunningCount > 0; }
    // True when every task that a step of the queue would run polls
    // (vynTask::SetPolling): each running task of an asynchronous queue, the
    // first running task of a synchronous one. False with none running.
    bool PollsOnly() const;
    // Whether the manager gave the queue its polling step in this frame.
    bool WasPolled(unsigned int frame) const { return mPolledFrame == frame; }
    // The manager's mark of the frame in which it gave the queue its polling
    // step: true the first time for a frame number, false after.
    bool MarkPolled(unsigned int frame)
    {
        if (mPolledFrame == frame) return false;
        mPolledFrame = frame;
        return true;
    }
    // Drops every finished task from the list.
    void CleanQueue();
    void DrawDebugInfo(int* y, int lineHeight) const;

    vynTask::EState GetState() const { return mState; }
    vynTaskQueue::EType GetType() const { return mType; }
    const HashString<CHStrMgrNS>& GetName() const { return mName; }
    unsigned int GetTaskCount() const { return mTasks.size(); }
    int GetFinishedCount() const { return mFinishedCount; }
    int GetRunningCount() const { return mRunningCount; }
    int GetPausedCount() const { return mPausedCount; }
    bool IsUpdating() const { return mUpdating; }

private:
    vynTask::EState UpdateSync(TTimer* timer, int deadline, bool singleStep);
    // Inlined into Update: an asynchronous queue of a few tasks, updated
    // once per frame, would otherwise pay a second call frame per update.
    [[gnu::always_inline]] vynTask::EState UpdateAsync(TTimer* timer, int deadline, bool singleStep);
    template <bool kSingleStep> [[gnu::always_inline]] vynTask::EState RunAsync(TTimer* timer, int deadline);
    // An asynchronous update passing a task that is neither running nor
    // paused after its turn, and the end of one of its cycles (with the
    // running tasks the cycle passed).
    void PassEnded(CTask* task, vynTask::EState state);
    // Inlined: every asynchronous update of a frame ends a cycle.
    [[gnu::always_inline]] void EndCycle(int running);
    // Takes a task that failed out of an asynchronous queue and reports it.
    void DropFailedTask(CTask* task);
    int IndexOf(const CTask* task) const;
    // A task still taking part in the queue (not finished, not taken out).
    static bool IsLive(const CTask& task);
    // Drops the tasks that have ended from the list, keeping the current
    // position on the same next task.
    void Compact();
    static bool HasTimeLeft(TTimer* timer, int deadline);

    // Counts of the live tasks passed in one cycle of an asynchronous update.
    struct TCycleCounts {
        int mRunning = 0;
        int mPaused = 0;
        bool mError = false;
        void Add(const CTask& task);
    };
    void ApplyCounts(const TCycleCounts& counts);

    HashString<CHStrMgrNS> mName;
    vynTaskQueue::EType mType;
    ::qor::dtl::svector<::qor::dtl::CRefPtr<CTask>> mTasks;
    unsigned int mCurrent = 0;
    vynTask::EState mState = vynTask::eFinished;
    int mRunningCount = 0;
    int mPausedCount = 0;
    int mFinishedCount = 0;
    bool mUpdating = false;
    unsigned int mChanges = 0;      // tasks added or taken out so far
    bool mHasEnded = false;         // a task has finished or been taken out since the last compaction
    TCycleCounts mCycle;            // an asynchronous update's counts of the cycle under way
    unsigned int mCycleChanges = 0; // mChanges when that cycle began
    unsigned int mPolledFrame = 0;  // see MarkPolled
};

} // namespace vyn
} // namespace qor
