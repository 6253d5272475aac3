#include "vyn/time/CQueueManager.h"

#include <new>

#include "numeric/vector.h"
#include "sal/libc.h"
#include "vyn/GuiDebug.h"
#include "vyn/Notify.h"
#include "vyn/mem/memory.h"
#include "vyn/time/OverlayStyle.h"

namespace qor {

namespace {

// Debug overlay: colour (red, green, blue, alpha) and size of the priority titles.
const GVec4<float> lPriorityColor(1.0f, 1.0f, 0.0f, 1.0f);
constexpr int kOverlayLineHeight = 12;

} // namespace

// ---- handle ---------------------------------------------------------------

// The counting is CRefPtr's; the members are defined here, where the
// referenced class is complete.
vynQueueManager::vynQueueManager(vyn::CQueueManager* manager) : mManager(manager) {}
vynQueueManager::vynQueueManager(const vynQueueManager& other) = default;
vynQueueManager::vynQueueManager(vynQueueManager&& other) noexcept = default;
vynQueueManager& vynQueueManager::operator=(const vynQueueManager& other) = default;
vynQueueManager& vynQueueManager::operator=(vynQueueManager&& other) noexcept = default;
vynQueueManager::~vynQueueManager() = default;

bool vynQueueManager::Init(int budget)
{
    if (!mManager && budget > 0) {
        void* storage = vyn::mem::Alloc(sizeof(vyn::CQueueManager), vyn::mem::kDefaultCategory);
        if (!QOR_CHECK(storage != nullptr, "vynQueueManager::Init: no memory for the manager")) return false;
        *this = vynQueueManager(::new (storage) vyn::CQueueManager());
    }
    if (!mManager) return false;
    return mManager->Init(budget);
}

vynTaskQueue vynQueueManager::AddQueue(const vyn::HashString<vyn::CHStrMgrNS>& name, vynTaskQueue::EType type,
                                       EPriority priority)
{
    if (!mManager) return vynTaskQueue();
    return vynTaskQueue(mManager->AddQueue(name, type, priority).get());
}

bool vynQueueManager::RemoveQueue(const vynTaskQueue& queue)
{
    return bool(mManager) && mManager->RemoveQueue(queue.Get());
}

void vynQueueManager::Update()
{
    if (!mManager) return;
    // The handle's reference keeps the manager alive through the update even
    // if a task step clears the handle it was reached through.
    vynQueueManager keep(*this);
    keep.mManager->Update();
}

void vynQueueManager::SetPaused(bool paused)
{
    if (mManager) mManager->SetPaused(paused);
}

void vynQueueManager::ToggleDrawDebugInfo()
{
    if (mManager) mManager->ToggleDrawDebugInfo();
}

void vynQueueManager::SetDefault(const vynQueueManager& manager) { vyn::CQueueManager::mQueueManagerDefault = manager; }

vynQueueManager& vynQueueManager::GetDefault() { return vyn::CQueueManager::mQueueManagerDefault; }

vynTask vynQueueManager::DefaultAsyncQueueAddTask(EPriority priority, const vynTask::TDelegate& delegate,
                                                  const ::qor::dtl::any_ptr& userData,
                                                  const vyn::HashString<vyn::CHStrMgrNS>& name)
{
    vyn::CQueueManager* manager = GetDefault().Get();
    if (manager == nullptr) return vynTask();
    vynTaskQueue queue = manager->GetDefaultQueue(priority);
    return queue.AddTask(delegate, userData, name);
}

bool vynQueueManager::DefaultAsyncQueueRemoveTask(const vynTask& task)
{
    // Taken out of the queue that holds it, not looked for through the
    // default manager: that one may have been replaced or let go since the
    // task was added (the default handle is a static, gone before later
    // statics at exit), and a task left behind would go on calling an owner
    // that is being destroyed.
    vyn::CTask* held = task.Get();
    vyn::CTaskQueue* queue = held ? held->GetQueue() : nullptr;
    return queue != nullptr && queue->RemoveTask(held);
}

// ---- manager --------------------------------------------------------------

namespace vyn {

const char* const CQueueManager::mPriorityNamesArray[kPriorityCount] = {"High", "Normal", "Idle"};
const float CQueueManager::mPriorityWeightArray[kPriorityCount] = {0.5f, 0.3f, 0.2f};
vynQueueManager CQueueManager::mQueueManagerDefault;

void CQueueManager::TInfoPriority::CalculateStates()
{
    // Counted in locals: a store per queue otherwise, as the states read
    // might be the counts for all the compiler knows.
    int running = 0;
    int paused = 0;
    for (const auto& queue : mQueues) {
        const vynTask::EState state = queue->GetState();
        running += state == vynTask::eRunning;
        paused += state == vynTask::ePaused;
    }
    mRunningCount = running;
    mPausedCount = paused;
}

bool CQueueManager::TInfoPriority::AnyRunning() const
{
    for (const auto& queue : mQueues) {
        if (queue->GetState() == vynTask::eRunning) return true;
    }
    return false;
}

CQueueManager::CQueueManager() { mFrameTimer.Start(); }

CQueueManager::~CQueueManager()
{
    for (unsigned int p = 0; p < kPriorityCount; ++p) {
        RemoveQueue(mDefaultQueues[p].Get());
        mDefaultQueues[p] = vynTaskQueue();
    }
    for (auto& priority : mPriorities) priority.mQueues.clear();
}

bool CQueueManager::Init(int budget)
{
    mBudget = budget;
    // The default queues are made once: a second Init only sets the budget,
    // so no orphaned default queue is left behind in the priorities.
    const HashString<CHStrMgrNS> defaultName("Default Queue");
    bool ok = true;
    for (unsigned int p = 0; p < kPriorityCount; ++p) {
        if (mDefaultQueues[p].IsOk()) continue;
        mDefaultQueues[p] =
            vynTaskQueue(AddQueue(defaultName, vynTaskQueue::eAsynchronous, static_cast<EPriority>(p)).get());
        ok = ok && mDefaultQueues[p].IsOk();
    }
    return ok;
}

::qor::dtl::CRefPtr<CTaskQueue> CQueueManager::AddQueue(const HashString<CHStrMgrNS>& name, vynTaskQueue::EType type,
                                                        EPriority priority)
{
    if (!QOR_CHECK(IsValid(priority), "CQueueManager::AddQueue: priority %d is not High, Normal or Idle",
                   static_cast<int>(priority))) {
        return ::qor::dtl::CRefPtr<CTaskQueue>();
    }
    void* storage = mem::Alloc(sizeof(CTaskQueue), mem::kDefaultCategory);
    if (!QOR_CHECK(storage != nullptr, "CQueueManager::AddQueue: no memory for queue '%s'", name.c_str())) {
        return ::qor::dtl::CRefPtr<CTaskQueue>();
    }
    ::qor::dtl::CRefPtr<CTaskQueue> queue(::new (storage) CTaskQueue(name, type));
    TInfoPriority& info = mPriorities[priority];
    if (!QOR_CHECK(info.mQueues.push_back(queue) != nullptr, "CQueueManager::AddQueue: no memory for queue '%s'",
                   name.c_str())) {
        return ::qor::dtl::CRefPtr<CTaskQueue>();
    }
    info.CalculateStates();
    info.mCounted = false;
    return queue;
}

bool CQueueManager::RemoveQueue(const ::qor::dtl::CRefPtr<CTaskQueue>& queue) { return RemoveQueue(queue.get()); }

bool CQueueManager::RemoveQueue(CTaskQueue* queue)
{
    if (queue == nullptr) return false;
    for (auto& info : mPriorities) {
        for (unsigned int i = 0; i < info.mQueues.size(); ++i) {
            if (info.mQueues[i].get() != queue) continue;
            info.mQueues.erase(info.mQueues.begin() + i);
            info.CalculateStates();
            info.mCounted = false;
            if (info.mCurrent >= info.mQueues.size()) info.mCurrent = 0;
            return true;
        }
    }
    return false;
}

bool CQueueManager::WorkToDo() const
{
    // Counts that still hold for every priority answer without a walk.
    bool counted = true;
    int running = 0;
    for (const auto& info : mPriorities) {
        counted = counted && info.mCounted && info.mCountedAt == mSteps;
        running += info.mRunningCount;
    }
    if (counted) return running > 0;
    for (const auto& info : mPriorities) {
        for (const auto& queue : info.mQueues) {
            if (queue->GetState() == vynTask::eRunning) return true;
        }
    }
    return false;
}

vynTaskQueue CQueueManager::GetDefaultQueue(EPriority priority) const
{
    if (!QOR_CHECK(IsValid(priority), "CQueueManager: priority %d is not High, Normal or Idle",
                   static_cast<int>(priority))) {
        return vynTaskQueue();
    }
    return mDefaultQueues[priority];
}

namespace {

// The place after `current` in a list of `count` queues, wrapping to the
// front. The list may have shrunk under the update (a step removed queues),
// so `current` may lie past the end; the common wrap, from the last place,
// takes no division.
unsigned int NextPlace(unsigned int current, unsigned int count)
{
    const unsigned int next = current + 1;
    if (next < count) return next;
    if (next == count || count == 0) return 0;
    return next % count;
}

} // namespace

bool CQueueManager::UpdatePriority(unsigned int index, int deadline, int& elapsed)
{
    TInfoPriority& info = mPriorities[index];
    unsigned int start = info.mCurrent;
    int pending = info.mRunningCount; // running queues not yet updated in this cycle
    bool updated = false;
    bool cycleWork = false; // a step was taken in the cycle under way
    for (;;) {
        unsigned int count = info.mQueues.size();
        if (count == 0) {
            info.mCurrent = 0;
            break;
        }
        if (info.mCurrent >= count) info.mCurrent = 0;
        if (start >= count) start = info.mCurrent;

        // The queue holds itself through its update, whatever its steps do
        // to the manager's lists.
        const unsigned int at = info.mCurrent;
        CTaskQueue* queue = info.mQueues[at].get();
        if (queue->GetState() == vynTask::eRunning) {
            if (queue->PollsOnly()) {
                // Its one step of the frame; further steps would find
                // nothing new until the next frame brings it.
                if (queue->MarkPolled(mFrame)) {
                    Step(queue, deadline, true);
                    updated = cycleWork = true;
                }
            } else {
                int slice = static_cast<int>(static_cast<float>(deadline - elapsed) /
                                             static_cast<float>(pending > 1 ? pending : 1));
                if (slice < 1) slice = 1;
                Step(queue, elapsed + slice, false);
                updated = cycleWork = true;
            }
            --pending;
        }

        // Steps may have added or removed queues: read the count afresh.
        // The turn moves on from the current place, which a removal during
        // the steps may have moved back to the start.
        count = info.mQueues.size();
        info.mCurrent = NextPlace(info.mCurrent, count);
        bool stopTurn = false;
        if (info.mCurrent == start || start >= count) {
            Recount(info);
            pending = info.mRunningCount;
            // Once none of this priority's queues runs, or the running ones
            // all polled already, its remaining time falls to the
            // priorities after it instead of being spent passing over them.
            stopTurn = pending == 0 || !cycleWork;
            cycleWork = false;
        }
        elapsed = mFrameTimer.GetElapsed();
        if (stopTurn || elapsed >= deadline) break;
        // A running queue where the update was is work to do; otherwise
        // every queue is asked.
        const bool workHere = at < count && info.mQueues[at]->GetState() == vynTask::eRunning;
        if (!workHere && !WorkToDo()) break;
    }
    return updated;
}

bool CQueueManager::StepPriority(TInfoPriority& info, int deadline)
{
    unsigned int start = info.mCurrent;
    for (;;) {
        unsigned int count = info.mQueues.size();
        if (count == 0) {
            info.mCurrent = 0;
            return false;
        }
        if (info.mCurrent >= count) info.mCurrent = 0;
        if (start >= count) start = info.mCurrent;

        const unsigned int at = info.mCurrent;
        CTaskQueue* queue = info.mQueues[at].get();
        if (queue->GetState() == vynTask::eRunning) Step(queue, deadline, true);

        // As in UpdatePriority: the count read afresh, the turn moving on
        // from the current place.
        count = info.mQueues.size();
        info.mCurrent = NextPlace(info.mCurrent, count);
        if (info.mCurrent == start || start >= count) {
            Recount(info);
            return true;
        }
        const bool workHere = at < count && info.mQueues[at]->GetState() == vynTask::eRunning;
        if (!workHere && !WorkToDo()) return false;
    }
}

void CQueueManager::StepUnpolledQueues()
{
    // A priority's share of a small budget can round down to nothing, which
    // ends its turn after the first queue: without this pass the other
    // polling queues would wait a frame each, in turn, for an input that
    // may have arrived long before.
    for (unsigned int index = 0; index < kPriorityCount; ++index) {
        TInfoPriority& info = mPriorities[index];
        // Indexed and counted afresh: a step may add or remove queues.
        for (unsigned int at = 0; at < info.mQueues.size(); ++at) {
            CTaskQueue* queue = info.mQueues[at].get();
            // The cheap mark first: the turns of this frame have polled most
            // queues already, and PollsOnly walks every task.
            if (queue->GetState() != vynTask::eRunning || queue->WasPolled(mFrame) || !queue->PollsOnly()) continue;
            (void)queue->MarkPolled(mFrame);
            (void)Step(queue, CTaskQueue::kNoDeadline, true);
        }
        Recount(info);
    }
}

void CQueueManager::UpdateSingleStep(int elapsed)
{
    // One pass, High to Idle, with no clock readings and no shares of the
    // budget: UpdatePriority in single-step mode, without its bookkeeping
    // for the timed mode.
    const int deadline = elapsed + 1;
    for (unsigned int index = 0; index < kPriorityCount; ++index) {
        TInfoPriority& info = mPriorities[index];
        // The states are counted once, after the turn: a turn that ended on
        // its cycle has just counted them, and a priority without a running
        // queue takes no turn (StepPriority reads no count).
        if (!info.AnyRunning() || !StepPriority(info, deadline)) Recount(info);
        // This priority's fresh count answers for the whole manager when
        // one of its queues still runs.
        if (index + 1 < kPriorityCount && info.mRunningCount == 0 && !WorkToDo()) break;
    }
}

void CQueueManager::Update()
{
    if (mPaused || mUpdating) return;
    mUpdating = true;
    ++mFrame;

    int elapsed = mFrameTimer.GetElapsed();
    const int limit = mBudget;
    if (elapsed >= limit) {
        // The frame has already used up the budget: every running queue gets
        // exactly one step.
        if (WorkToDo()) UpdateSingleStep(elapsed);
    } else if (WorkToDo()) {
        float remaining = 1.0f;
        int pass = 0;
        bool passUpdated = false;
        unsigned int index = 0;
        for (;;) {
            TInfoPriority& info = mPriorities[index];
            const int deadline = elapsed + static_cast<int>(static_cast<float>(limit - elapsed) *
                                                            (mPriorityWeightArray[index] / remaining));
            // Counted afresh, so a queue that a task made running since the
            // last frame takes part at once.
            Recount(info);
            if ((pass == 0 || elapsed < deadline) && info.mRunningCount > 0) {
                passUpdated = UpdatePriority(index, deadline, elapsed) || passUpdated;
            }
            Recount(info);

            bool passEnded = false;
            if (index == kPriorityCount - 1) {
                remaining = 1.0f;
                ++pass;
                index = 0;
                passEnded = true;
            } else {
                remaining -= mPriorityWeightArray[index];
                ++index;
            }
            elapsed = mFrameTimer.GetElapsed();
            if (elapsed >= limit) break;
            if (!WorkToDo()) break;
            if (passEnded) {
                // A whole pass in which no priority had time left for its
                // queues would only spin until the clock moves on.
                if (!passUpdated) break;
                passUpdated = false;
            }
        }
        StepUnpolledQueues();
    }

    mFrameTimer.Start();
    mUpdating = false;
    // Code between frames may change the queues: outside an update the
    // counts answer no question (WorkToDo walks the queues).
    for (auto& info : mPriorities) info.mCounted = false;
    if (mDrawDebug) DrawDebugInfo();
    // No zero-second sleep to end the frame: here it is a kernel round trip
    // that parks the main thread for the timer slack (about 50 us) and
    // gives nothing back.
}

void CQueueManager::DrawDebugInfo() const
{
    int y = 1;
    for (unsigned int p = 0; p < kPriorityCount; ++p) {
        if (dbg::IGuiDebugObj* gui = dbg::GetFirstGuiDebugObj()) {
            char text[256];
            ::qor::sal::SPrintf(text, sizeof(text), "=== %s Priority ===", mPriorityNamesArray[p]);
            gui->DrawText(GVec2<float>(5.0f, static_cast<float>(y)), text, false, lPriorityColor,
                          timeoverlay::kTextSize);
        }
        y += kOverlayLineHeight;
        for (const auto& queue : mPriorities[p].mQueues) queue->DrawDebugInfo(&y, kOverlayLineHeight);
    }
}

} // namespace vyn
} // namespace qor
