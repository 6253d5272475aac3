#pragma once
// The task-queue manager: owns task queues sorted into three priorities and
// advances them once per frame inside a time budget, shared out between the
// priorities by fixed weights (High 0.5, Normal 0.3, Idle 0.2) and, within a
// priority, between its running queues. It keeps one asynchronous "Default
// Queue" per priority, reached through the static default-queue operations,
// where modules put their recurring tasks.
//
// When the frame has already used up the budget before the manager runs (the
// normal case with the runtime's 1 ms budget), the update is in single-step
// mode: one pass over High, Normal and Idle in that order in which every
// running queue is updated once, each in single-step mode.
//
// With time left, a queue whose tasks all poll (vynTask::SetPolling) still
// gets one single step a frame, and the time goes to the others: a loop
// turning faster than the budget, with only polling tasks, is not kept
// spinning on the clock. Every running polling queue gets that step in every
// frame, also when its priority's share of the time ran out (or rounded down
// to nothing) before the turn reached it.
//
// Main thread only, no locks. A task step may add or remove queues and
// tasks; the manager holds a reference on the queue it is updating.

#include <cstdint>

#include "dtl/any_ptr.h"
#include "dtl/refcount.h"
#include "dtl/vector.h"
#include "vyn/strings/HashString.h"
#include "vyn/time/CQueueTask.h"
#include "vyn/time/CTask.h"
#include "vyn/time/CTemplateTimer.h"

namespace qor {

namespace vyn {
class CQueueManager;
} // namespace vyn

// Handle on a manager: one pointer holding a counted reference (or nothing).
// Operations on an empty handle do nothing and return an empty or false result.
class vynQueueManager {
public:
    enum EPriority : std::int32_t {
        eHigh = 0,
        eNormal = 1,
        eIdle = 2,
    };
    static constexpr unsigned int kPriorityCount = 3;

    constexpr vynQueueManager() = default;
    explicit vynQueueManager(vyn::CQueueManager* manager);
    vynQueueManager(const vynQueueManager& other);
    vynQueueManager(vynQueueManager&& other) noexcept;
    vynQueueManager& operator=(const vynQueueManager& other);
    vynQueueManager& operator=(vynQueueManager&& other) noexcept;
    ~vynQueueManager();

    bool IsOk() const { return bool(mManager); }
    // An empty handle with a budget above 0 creates a manager (budget in
    // milliseconds, three default queues). On a handle that already refers
    // to a manager the budget is set again. False when the handle still
    // refers to no manager afterwards (budget 0 or less, or no memory).
    [[nodiscard]] bool Init(int budget);
    // A new queue (finished and empty) appended to the priority's queues;
    // always a new queue, also for a name in use. Empty for an empty handle,
    // a priority outside High..Idle (with a notice) or no memory.
    vynTaskQueue AddQueue(const vyn::HashString<vyn::CHStrMgrNS>& name, vynTaskQueue::EType type, EPriority priority);
    // Takes the queue out of the manager; false when the manager does not hold it.
    [[nodiscard]] bool RemoveQueue(const vynTaskQueue& queue);
    // One frame's update.
    void Update();
    // While set, Update returns at once.
    void SetPaused(bool paused);
    void ToggleDrawDebugInfo();

    // Makes the default handle refer to the same manager (an empty handle clears it).
    static void SetDefault(const vynQueueManager& manager);
    static vynQueueManager& GetDefault();
    // AddTask on the default manager's default queue of that priority; an
    // empty task handle when there is no default manager or the priority is
    // outside High..Idle.
    static vynTask DefaultAsyncQueueAddTask(EPriority priority, const vynTask::TDelegate& delegate,
                                            const ::qor::dtl::any_ptr& userData,
                                            const vyn::HashString<vyn::CHStrMgrNS>& name);
    // RemoveTask on the default queues High, Normal, Idle in turn, stopping at
    // the first that holds the task; false when none does or there is no
    // default manager.
    static bool DefaultAsyncQueueRemoveTask(const vynTask& task);

    vyn::CQueueManager* Get() const { return mManager.get(); }
    bool operator==(const vynQueueManager& other) const { return mManager == other.mManager; }

private:
    ::qor::dtl::CRefPtr<vyn::CQueueManager> mManager;
};

namespace vyn {

class CQueueManager : public ::qor::dtl::CRefCount {
public:
    using TTimer = time::CTemplateTimer<int>;
    using EPriority = vynQueueManager::EPriority;
    static constexpr unsigned int kPriorityCount = vynQueueManager::kPriorityCount;

    // Names shown by the debug overlay and the shares of the time budget.
    static const char* const mPriorityNamesArray[kPriorityCount];
    static const float mPriorityWeightArray[kPriorityCount];
    // The default manager (empty until set).
    static vynQueueManager mQueueManagerDefault;

    // The queues of one priority.
    struct TInfoPriority {
        ::qor::dtl::svector<::qor::dtl::CRefPtr<CTaskQueue>> mQueues; // in order of addition
        int mRunningCount = 0;                                        // queues running at the last count
        int mPausedCount = 0;                                         // queues paused at the last count
        unsigned int mCurrent = 0;                                    // queue at which the next visit starts
        // The manager's step number at the last count within an update,
        // and whether that count belongs to the update under way.
        unsigned int mCountedAt = 0;
        bool mCounted = false;

        void CalculateStates();
        bool WorkToDo() const { return mRunningCount > 0; }
        // Whether a queue is running now (counts nothing; stops at the first).
        bool AnyRunning() const;
    };

    // Starts the frame timer.
    CQueueManager();
    // Takes the default queues out and releases every queue; queues that
    // other handles still hold live on, but nothing updates them any more.
    ~CQueueManager() override;

    // Stores the budget (milliseconds) and, the first time, creates the three
    // asynchronous "Default Queue"s (High, Normal, Idle). False when a default
    // queue cannot be created.
    [[nodiscard]] bool Init(int budget);
    ::qor::dtl::CRefPtr<CTaskQueue> AddQueue(const HashString<CHStrMgrNS>& name, vynTaskQueue::EType type,
                                             EPriority priority);
    [[nodiscard]] bool RemoveQueue(const ::qor::dtl::CRefPtr<CTaskQueue>& queue);
    bool RemoveQueue(CTaskQueue* queue);
    // One frame: see the file comment. Returns at once while paused, and when
    // called from inside one of its own task steps.
    void Update();
    // True when any queue of any priority is running.
    bool WorkToDo() const;
    void DrawDebugInfo() const;

    void SetPaused(bool paused) { mPaused = paused; }
    bool IsPaused() const { return mPaused; }
    void ToggleDrawDebugInfo() { mDrawDebug = !mDrawDebug; }
    bool IsDrawingDebugInfo() const { return mDrawDebug; }
    int GetBudget() const { return mBudget; }
    // The default queue of a priority (empty handle for an invalid priority).
    vynTaskQueue GetDefaultQueue(EPriority priority) const;
    const TInfoPriority& GetPriorityInfo(EPriority priority) const { return mPriorities[priority]; }

private:
    static bool IsValid(EPriority priority) { return static_cast<std::uint32_t>(priority) < kPriorityCount; }
    // One priority's turn of a timed update; returns whether a queue was updated.
    [[nodiscard]] bool UpdatePriority(unsigned int index, int deadline, int& elapsed);
    // The update of a frame that has already used up the budget (see the
    // file comment); `elapsed` is the frame time read at its start.
    void UpdateSingleStep(int elapsed);
    // One single-step turn of a priority: each of its running queues stepped
    // once. True when the turn ended on its cycle, having counted the states.
    [[nodiscard]] bool StepPriority(TInfoPriority& info, int deadline);
    // The step of the frame for every polling queue a timed update passed
    // over once its priority's share ran out.
    void StepUnpolledQueues();
    // Steps a queue for the update under way (every step of an update goes
    // through here, so that the counts know a queue's state may have moved).
    vynTask::EState Step(CTaskQueue* queue, int deadline, bool singleStep)
    {
        ++mSteps;
        return queue->Update(&mFrameTimer, deadline, singleStep);
    }
    // Counts a priority's queue states, unless it was counted in this update
    // with no step since: while the manager updates, only a step can change
    // a queue's state or the lists, so that count still holds.
    void Recount(TInfoPriority& info)
    {
        if (info.mCounted && info.mCountedAt == mSteps) return;
        info.CalculateStates();
        info.mCounted = true;
        info.mCountedAt = mSteps;
    }

    int mBudget = 0;
    TInfoPriority mPriorities[kPriorityCount];
    TTimer mFrameTimer;
    bool mDrawDebug = false;
    vynTaskQueue mDefaultQueues[kPriorityCount];
    bool mPaused = false;
    bool mUpdating = false;  // refuses an update started from inside a task step
    unsigned int mFrame = 0; // updates so far: a polling queue's one step per frame
    unsigned int mSteps = 0; // queue steps so far (see Recount)
};

} // namespace vyn
} // namespace qor
