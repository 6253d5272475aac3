#include "vyn/time/CQueueTask.h"

#include <new>

#include "numeric/vector.h"
#include "sal/libc.h"
#include "vyn/GuiDebug.h"
#include "vyn/Notify.h"
#include "vyn/mem/memory.h"
#include "vyn/time/OverlayStyle.h"

namespace qor {

namespace {

// Debug overlay of a queue line: frame and bar colours (red, green, blue,
// alpha).
const GVec4<float> lQueueBFrameColor(0.8f, 0.8f, 0.8f, 1.0f);
const GVec4<float> lQueueBarColor(1.0f, 1.0f, 1.0f, 1.0f);

} // namespace

const char* QueueStateLabel(vynTask::EState state)
{
    switch (state) {
    case vynTask::eRunning: return "[   running   ]";
    case vynTask::ePaused: return "[   paused    ]";
    case vynTask::eFinished: return "[   finished  ]";
    case vynTask::eError: return "[    error    ]";
    }
    return "[unknown state]";
}

// ---- handle ---------------------------------------------------------------

// The counting is CRefPtr's; the members are defined here, where the
// referenced class is complete.
vynTaskQueue::vynTaskQueue(vyn::CTaskQueue* queue) : mQueue(queue) {}
vynTaskQueue::vynTaskQueue(const vynTaskQueue& other) = default;
vynTaskQueue::vynTaskQueue(vynTaskQueue&& other) noexcept = default;
vynTaskQueue& vynTaskQueue::operator=(const vynTaskQueue& other) = default;
vynTaskQueue& vynTaskQueue::operator=(vynTaskQueue&& other) noexcept = default;
vynTaskQueue::~vynTaskQueue() = default;

vynTask::EState vynTaskQueue::GetState() const { return mQueue ? mQueue->GetState() : vynTask::eError; }

vyn::HashString<vyn::CHStrMgrNS> vynTaskQueue::GetName() const
{
    return mQueue ? mQueue->GetName() : vyn::HashString<vyn::CHStrMgrNS>();
}

vynTask vynTaskQueue::AddTask(const vynTask::TDelegate& delegate, const ::qor::dtl::any_ptr& userData,
                              const vyn::HashString<vyn::CHStrMgrNS>& name)
{
    if (!mQueue) return vynTask();
    return vynTask(mQueue->AddTask(delegate, userData, name).get());
}

bool vynTaskQueue::RemoveTask(const vynTask& task)
{
    if (!mQueue || !task.IsOk()) return false;
    return mQueue->RemoveTask(task.Get());
}

vynTask::EState vynTaskQueue::FinishNow()
{
    if (!mQueue) return vynTask::eError;
    // The handle holds the queue for the length of the run.
    vynTaskQueue keep(*this);
    return keep.mQueue->FinishNow();
}

// ---- queue ----------------------------------------------------------------

namespace vyn {

CTaskQueue::CTaskQueue(const HashString<CHStrMgrNS>& name, vynTaskQueue::EType type) : mName(name), mType(type) {}

CTaskQueue::~CTaskQueue()
{
    // Every task still held ends here; handles on them stay valid, report
    // finished and no longer lead to this queue.
    while (!mTasks.empty()) {
        CTask* task = mTasks.back().get();
        if (!task->mRemoved) {
            task->mRemoved = true;
            task->mState = vynTask::eFinished;
            ++mFinishedCount;
        }
        task->mQueue = nullptr;
        mTasks.pop_back();
    }
}

bool CTaskQueue::IsLive(const CTask& task) { return !task.mRemoved && task.mState != vynTask::eFinished; }

int CTaskQueue::IndexOf(const CTask* task) const
{
    for (unsigned int i = 0; i < mTasks.size(); ++i) {
        if (mTasks[i].get() == task) return static_cast<int>(i);
    }
    return -1;
}

::qor::dtl::CRefPtr<CTask> CTaskQueue::AddTask(const vynTask::TDelegate& delegate, const ::qor::dtl::any_ptr& userData,
                                               const HashString<CHStrMgrNS>& name)
{
    if (!QOR_CHECK(!delegate.empty(), "CTaskQueue::AddTask: empty delegate for task '%s'", name.c_str())) {
        return ::qor::dtl::CRefPtr<CTask>();
    }
    void* storage = mem::Alloc(sizeof(CTask), mem::kDefaultCategory);
    if (!QOR_CHECK(storage != nullptr, "CTaskQueue::AddTask: no memory for task '%s'", name.c_str())) {
        return ::qor::dtl::CRefPtr<CTask>();
    }
    ::qor::dtl::CRefPtr<CTask> task(::new (storage) CTask(delegate, userData, name, this));
    if (!QOR_CHECK(mTasks.push_back(task) != nullptr, "CTaskQueue::AddTask: no memory for task '%s'", name.c_str())) {
        task->mQueue = nullptr;
        return ::qor::dtl::CRefPtr<CTask>(); // the last reference goes with `task`
    }
    ++mChanges;
    // An empty finished queue becomes running again; a paused or error
    // queue keeps its state and will never step the new task.
    CalculateState();
    return task;
}

bool CTaskQueue::RemoveTask(const ::qor::dtl::CRefPtr<CTask>& task) { return RemoveTask(task.get()); }

bool CTaskQueue::RemoveTask(CTask* task)
{
    if (task == nullptr || IndexOf(task) < 0) return false;
    ++mChanges;
    // A task is counted once, however often it is removed before it leaves;
    // a task that failed and was already taken out keeps its error state.
    if (!task->mRemoved) {
        task->mRemoved = true;
        task->mState = vynTask::eFinished;
        ++mFinishedCount;
    }
    mHasEnded = true;
    if (!mUpdating) Compact();
    return true;
}

void CTaskQueue::DropFailedTask(CTask* task)
{
    task->mRemoved = true;
    mHasEnded = true;
    ++mFinishedCount;
    QOR_NOTIFY_IF_FAILED(task->mState != vynTask::eError, 0,
                         "Task '%s' of queue '%s' failed; it leaves the queue and the others go on",
                         task->mName.c_str(), mName.c_str());
}

void CTaskQueue::Compact()
{
    // While the queue updates, the list keeps its tasks (and so keeps them
    // alive) until the update ends and compacts it.
    if (!mHasEnded || mUpdating) return;
    mHasEnded = false;
    for (unsigned int i = mTasks.size(); i-- > 0;) {
        CTask* task = mTasks[i].get();
        if (IsLive(*task)) continue;
        task->mQueue = nullptr;
        // Keep the position on the same next task.
        if (i < mCurrent) --mCurrent;
        mTasks.erase(mTasks.begin() + i);
    }
    if (mCurrent >= mTasks.size()) mCurrent = 0;
}

void CTaskQueue::CleanQueue()
{
    mHasEnded = true;
    Compact();
}

void CTaskQueue::CalculateState()
{
    mRunningCount = 0;
    mPausedCount = 0;
    if (mState == vynTask::ePaused || mState == vynTask::eError) return;
    mState = vynTask::eRunning;
    for (const auto& ref : mTasks) {
        const CTask& task = *ref;
        if (task.mRemoved) continue; // taken out; leaves at the end of the update
        if (task.mState == vynTask::eRunning) {
            ++mRunningCount;
        } else if (task.mState == vynTask::ePaused) {
            ++mPausedCount;
        } else if (task.mState == vynTask::eError) {
            mState = vynTask::eError;
            break;
        }
    }
    if (mState != vynTask::eError && mRunningCount == 0 && mPausedCount == 0) mState = vynTask::eFinished;
}

float CTaskQueue::CalculateProgress() const
{
    const unsigned int total = mTasks.size() + static_cast<unsigned int>(mFinishedCount);
    if (total == 0) return 1.0f;
    float sum = static_cast<float>(mFinishedCount);
    for (const auto& ref : mTasks) {
        const CTask& task = *ref;
        sum += IsLive(task) ? task.mProgress : 1.0f;
    }
    return sum / static_cast<float>(total);
}

bool CTaskQueue::HasTimeLeft(TTimer* timer, int deadline)
{
    if (timer == nullptr || deadline == kNoDeadline) return true;
    return timer->GetElapsed() < deadline;
}

vynTask::EState CTaskQueue::Update(TTimer* timer, int deadline, bool singleStep)
{
    // A step that updates its own queue would compact the list under the
    // running update; the outer update goes on instead.
    if (mUpdating) return mState;
    if (mType != vynTaskQueue::eSynchronous && mType != vynTaskQueue::eAsynchronous) {
        mState = vynTask::eError;
        return mState;
    }
    if (mState == vynTask::ePaused || mState == vynTask::eError) return mState;

    // One reference on the queue for the whole update: whatever a step does
    // to the handles on this queue, the queue and its list (which keeps every
    // task until the update ends) outlive the update, so the steps themselves
    // need no counting of their own.
    const ::qor::dtl::CRefPtr<CTaskQueue> keep(this);
    mUpdating = true;
    const vynTask::EState result = mType == vynTaskQueue::eSynchronous ? UpdateSync(timer, deadline, singleStep)
                                                                       : UpdateAsync(timer, deadline, singleStep);
    mUpdating = false;
    Compact();
    return result;
}

vynTask::EState CTaskQueue::UpdateSync(TTimer* timer, int deadline, bool singleStep)
{
    auto firstLive = [this]() -> CTask* {
        for (const auto& ref : mTasks) {
            if (IsLive(*ref)) return ref.get();
        }
        return nullptr;
    };
    for (;;) {
        CTask* task = firstLive();
        if (task == nullptr) {
            if (mState == vynTask::eRunning) mState = vynTask::eFinished;
            return mState;
        }
        // The task stays in the list until the update ends, so the pointer
        // outlives the step. Paused is final: such a task is never stepped.
        const vynTask::EState state = task->mState == vynTask::eRunning ? task->StepHeld() : task->mState;
        if (state == vynTask::ePaused) {
            mState = vynTask::ePaused;
            return mState;
        }
        if (state == vynTask::eError) {
            // The later tasks of an ordered queue depend on this one: the
            // queue stops here for good.
            mState = vynTask::eError;
            QOR_NOTIFY_IF_FAILED(state != vynTask::eError, 0,
                                 "Task '%s' of synchronous queue '%s' failed; the queue stops", task->mName.c_str(),
                                 mName.c_str());
            return mState;
        }
        if (state == vynTask::eFinished) {
            RemoveTask(task);
            if (firstLive() == nullptr) {
                mState = vynTask::eFinished;
                return mState;
            }
        }
        if (mState != vynTask::eRunning) return mState;
        if (singleStep) return vynTask::eRunning;
        if (!HasTimeLeft(timer, deadline)) return mState;
    }
}

inline void CTaskQueue::EndCycle(int running)
{
    // The running count is the list's length less the other passes, which
    // holds only for a cycle without changes: it is used for no other.
    mCycle.mRunning += running;
    if (mState == vynTask::eRunning && mChanges == mCycleChanges && !mCycle.mError) {
        ApplyCounts(mCycle);
    } else {
        CalculateState();
    }
    mCycle = TCycleCounts();
    mCycleChanges = mChanges;
}

vynTask::EState CTaskQueue::UpdateAsync(TTimer* timer, int deadline, bool singleStep)
{
    if (mTasks.empty()) {
        CalculateState();
        return mState;
    }
    return singleStep ? RunAsync<true>(nullptr, kNoDeadline) : RunAsync<false>(timer, deadline);
}

bool CTaskQueue::PollsOnly() const
{
    bool any = false;
    for (const auto& task : mTasks) {
        if (task->mState != vynTask::eRunning || task->mRemoved) continue;
        if (!task->mPolling) return false;
        if (mType == vynTaskQueue::eSynchronous) return true;
        any = true;
    }
    return any;
}

template <bool kSingleStep> vynTask::EState CTaskQueue::RunAsync(TTimer* timer, int deadline)
{
    // While the queue updates only this loop moves the position (the list
    // is compacted when the update ends), so it is kept in a local and
    // stored once at the end. Positions are a word wide, and the list is
    // indexed through its data, so a pass takes no widening of the position.
    std::size_t current = mCurrent < mTasks.size() ? mCurrent : 0;
    const std::size_t start = current;
    // A cycle passes the tasks from `start` to the list's end, then from its
    // front back up to `start`. The common pass compares the position with
    // one bound alone: the list's length when the part began, in the first
    // part (a step may add tasks, so the length is read again when the
    // position reaches the bound, and the cycle goes on to them), and
    // `start` in the second.
    bool wrapped = false;
    std::size_t bound = mTasks.size();
    bool stateFresh = false; // the state rule ran after the last step
    // The counts of the cycle under way, taken as each task is passed. At the
    // end of a cycle in which no step added or removed a task they are the
    // state rule's counts, without a second walk over the list. Such a cycle
    // passes every task in the list once, and a task passed on any other way
    // than the common pass below is not running after it (it was not running,
    // or it answered something else): the running tasks are the list's
    // length less those other passes. The common pass then counts nothing,
    // and the rare counts (paused, failed) live in the queue.
    int others = 0;
    mCycle = TCycleCounts();
    mCycleChanges = mChanges;
    for (;;) {
        // Read again on every pass: a step may add a task and move the list.
        CTask* task = mTasks.data()[current].get();
        vynTask::EState state;
        bool advance = true;
        // A task taken out is never running (a removal finishes it, a failed
        // task keeps its error), so one test finds the tasks to step.
        if (task->mState == vynTask::eRunning) {
            const int result = task->CallStep();
            // Running is 0: one test finds a task that answered running and
            // is still running (no removal during its step).
            if ((result | static_cast<int>(task->mState)) == vynTask::eRunning) {
                // The common pass, kept short. The queue is still running: a
                // live task that is running keeps the state rule at running,
                // and nothing else in a step can pause the queue (a failed
                // task of an asynchronous queue is always taken out).
                if (++current < bound) {
                    stateFresh = false;
                    if (kSingleStep || HasTimeLeft(timer, deadline)) continue;
                    break;
                }
                // At the bound: the boundary is worked out below.
                stateFresh = false;
                advance = false;
                state = vynTask::eRunning;
            } else {
                state = task->Settle(result);
            }
        } else if (task->mRemoved) {
            state = vynTask::eFinished;
        } else {
            state = task->mState;
        }
        if (advance) {
            stateFresh = false;
            ++others;
            if (state == vynTask::ePaused) {
                mState = vynTask::ePaused; // the position stays on the paused task
            } else {
                PassEnded(task, state);
                ++current;
            }
        }
        // Past the bound of the first part: steps may have added tasks
        // (never removed any: the list is compacted after the update), which
        // the cycle reaches before it wraps to the front.
        if (!wrapped && current >= bound) {
            bound = mTasks.size();
            if (current >= bound) {
                current = 0;
                wrapped = true;
                bound = start;
            }
        }
        if (wrapped && current == start) {
            EndCycle(static_cast<int>(mTasks.size()) - others);
            others = 0;
            stateFresh = true;
            if (kSingleStep || mState != vynTask::eRunning || !HasTimeLeft(timer, deadline)) break;
            // The next cycle starts over from `start`.
            wrapped = false;
            bound = mTasks.size();
            continue;
        }
        if (mState != vynTask::eRunning) break;
        if (!kSingleStep && !HasTimeLeft(timer, deadline)) break;
    }
    mCurrent = static_cast<unsigned int>(current);
    // The ended tasks leave the list when the update ends; that changes no
    // count, so a state rule that ran after the last step still holds.
    if (!stateFresh) CalculateState();
    return mState;
}

void CTaskQueue::PassEnded(CTask* task, vynTask::EState state)
{
    if (state == vynTask::eFinished) mHasEnded = true;
    if (state == vynTask::eError && !task->mRemoved) DropFailedTask(task);
    mCycle.Add(*task);
}

void CTaskQueue::TCycleCounts::Add(const CTask& task)
{
    if (task.mRemoved) return;
    if (task.mState == vynTask::eRunning)
        ++mRunning;
    else if (task.mState == vynTask::ePaused)
        ++mPaused;
    else if (task.mState == vynTask::eError)
        mError = true;
}

void CTaskQueue::ApplyCounts(const TCycleCounts& counts)
{
    // CalculateState's outcome for a running queue without a failed task.
    mRunningCount = counts.mRunning;
    mPausedCount = counts.mPaused;
    if (mRunningCount == 0 && mPausedCount == 0) mState = vynTask::eFinished;
}

void CTaskQueue::DrawDebugInfo(int* y, int lineHeight) const
{
    if (y == nullptr) return;
    if (dbg::IGuiDebugObj* gui = dbg::GetFirstGuiDebugObj()) {
        const float top = static_cast<float>(*y + lineHeight + 2);
        const float bottom = static_cast<float>(*y + lineHeight + 8);
        const float progress = CalculateProgress();
        gui->DrawBox2D(GVec2<float>(10.0f, top), GVec2<float>(110.0f, bottom), lQueueBFrameColor,
                       timeoverlay::kLineBackground);
        gui->DrawBox2D(GVec2<float>(10.0f, top), GVec2<float>(10.0f + 100.0f * progress, bottom), lQueueBFrameColor,
                       lQueueBarColor);
        char text[256];
        ::qor::sal::SPrintf(text, sizeof(text), "%s %s", QueueStateLabel(mState), mName.c_str());
        gui->DrawText(GVec2<float>(110.0f, static_cast<float>(*y)), text, false, lQueueBarColor,
                      timeoverlay::kTextSize);
    }
    *y += lineHeight;
    for (const auto& ref : mTasks) ref->DrawDebugInfo(y, lineHeight);
}

} // namespace vyn
} // namespace qor
