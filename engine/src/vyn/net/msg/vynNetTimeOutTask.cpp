// The time-out task slots and their task body.
#include "vyn/net/msg/vynNetTimeOutTask.h"

#include "vyn/Notify.h"
#include "vyn/net/msg/vynNetTimeOut.h"
#include "vyn/net/msg/vynNetUnicId.h"
#include "vyn/strings/HashString.h"
#include "vyn/time/CQueueManager.h"

namespace qor {

namespace {

// Runs delayed callbacks from a fixed array of slots. vynNetTimeOut_Start claims a slot and queues
// a task that carries its address; CTimeOutTask::Update polls the slot, calls the delegate once
// the time is up and frees it. A slot is free exactly when its mId is vynNetUnicIdInvalid.
// Cancelling only sets a flag, which the task acts on at its next update.
TTimeOutTaskState sTimeOutTaskStates[MAX_TIMEOUT_TASKS];
CTimeOutTask sTimeOutTask;

} // namespace

bool InitTimeOutTaskState()
{
    for (TTimeOutTaskState& slot : sTimeOutTaskStates) slot = TTimeOutTaskState();
    return true;
}

std::int32_t vynNetTimeOut_BusyCount()
{
    std::int32_t n = 0;
    for (const TTimeOutTaskState& slot : sTimeOutTaskStates)
        if (slot.mId != vynNetUnicIdInvalid) ++n;
    return n;
}

vynNetInt64 vynNetTimeOut_Start(const TTimeOutDelegate& onTimeOut, std::uint32_t durationMs)
{
    TTimeOutTaskState* slot = nullptr;
    for (TTimeOutTaskState& s : sTimeOutTaskStates) {
        if (s.mId == vynNetUnicIdInvalid) {
            slot = &s;
            break;
        }
    }
    if (!slot) {
        // Static, so that a choice to ignore this notice lasts for later calls.
        static bool lIgnoreAll = false;
        if (!lIgnoreAll)
            vyn::dbg::OnNotify(
                &lIgnoreAll, 0, 1, 0u, "src/vyn/net/Net", 357, "",
                "Se ha llegado al máximo de TimeOutTask (%d). Augmenta MAX_TIMEOUT_TASKS si es necesario",
                MAX_TIMEOUT_TASKS);
        return vynNetTimeOutIdInvalid;
    }
    slot->mId = vynNetCreateUnicId();
    // Durations are compared as signed values, so larger ones are capped: 0x90000000 becomes
    // 0x7fffffff instead of a negative number that would expire at once.
    slot->mDuration = durationMs > 0x7fffffffu ? 0x7fffffff : static_cast<std::int32_t>(durationMs);
    slot->mChecks = 0;
    slot->mDelegate = onTimeOut;
    slot->mCancelled = false;
    slot->mFrozen = false;
    slot->mStart = vynNetClockMili();
    vynTask task = vynQueueManager::DefaultAsyncQueueAddTask(
        vynQueueManager::eNormal, vynTask::TDelegate(&sTimeOutTask, &CTimeOutTask::Update), dtl::any_ptr(slot),
        vyn::HashString<vyn::CHStrMgrNS>("TimeOut"));
    task.SetPolling(true);
    if (!task.IsOk()) {
        // No task would ever free the slot.
        *slot = TTimeOutTaskState();
        return vynNetTimeOutIdInvalid;
    }
    return slot->mId;
}

void vynNetTimeOut_Cancel(const vynNetInt64& id)
{
    if (id == vynNetTimeOutIdInvalid) return;
    for (TTimeOutTaskState& slot : sTimeOutTaskStates) {
        if (slot.mId == id) {
            // The slot still counts as busy until its task runs again and clears it without
            // calling the delegate.
            slot.mCancelled = true;
            return;
        }
    }
}

vynTask::EState CTimeOutTask::Update(int, vynTask, dtl::any_ptr& userData)
{
    TTimeOutTaskState* slot = userData.get<TTimeOutTaskState>();
    // The slot may have been cleared while the task was queued, for instance by
    // InitTimeOutTaskState.
    if (!slot || slot->mId == vynNetUnicIdInvalid) return vynTask::eFinished;
    if (slot->mCancelled) {
        *slot = TTimeOutTaskState();
        return vynTask::eFinished;
    }
    // As in vynNetTimeOut, a frozen slot keeps the elapsed time in mStart.
    const std::int32_t elapsed = slot->mFrozen ? slot->mStart : vynNetElapsedMili(slot->mStart);
    // The check count must exceed the minimum: if that were 2, the fourth update would be the
    // first able to call the delegate, however much time had passed.
    if (elapsed <= slot->mDuration || slot->mChecks <= kTimeOutTaskMinChecks) {
        ++slot->mChecks;
        return vynTask::eRunning;
    }
    // The slot stays busy while the delegate runs: a time-out started from
    // it cannot take this slot.
    const TTimeOutDelegate onTimeOut = slot->mDelegate;
    const vynNetInt64 id = slot->mId;
    // An empty delegate is skipped, and the slot is freed all the same.
    if (!onTimeOut.empty()) onTimeOut(id);
    *slot = TTimeOutTaskState();
    return vynTask::eFinished;
}

} // namespace qor
