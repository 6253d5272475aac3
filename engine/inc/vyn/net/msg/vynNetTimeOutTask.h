#pragma once
// Time-out tasks: a delegate called once with the time-out's id when its
// duration has passed, unless the time-out was cancelled first. At most
// MAX_TIMEOUT_TASKS run at once; each runs as a task "TimeOut" of the
// default asynchronous queue (priority Normal), on the main thread.
//
// Firing rule: a task fires on its first update that finds more than its
// duration passed and more than 120 earlier updates counted, so never
// before its 122nd update (about two seconds at 60 frames a second, even
// for a duration of 0). The slot of a firing time-out is free only after its
// delegate returns.

#include <cstdint>

#include "dtl/any_ptr.h"
#include "dtl/delegate.h"
#include "vyn/net/msg/NetInt64.h"
#include "vyn/time/CTask.h"

namespace qor {

inline constexpr int MAX_TIMEOUT_TASKS = 10;
// Updates a task counts before it may fire.
inline constexpr std::int32_t kTimeOutTaskMinChecks = 120;

using TTimeOutDelegate = dtl::delegate<void(vynNetInt64)>;

struct TTimeOutTaskState {
    vynNetInt64 mId;            // invalid: the slot is free
    std::int32_t mStart = 0;    // clock milliseconds at the start
    bool mFrozen = false;       // nothing sets it yet
    std::int32_t mDuration = 0; // milliseconds to wait
    std::int32_t mChecks = 0;   // updates so far that did not fire
    TTimeOutDelegate mDelegate;
    bool mCancelled = false;
};

// Starts a time-out task and answers its id (from vynNetCreateUnicId), or
// vynNetTimeOutIdInvalid when every slot is busy (a failed-check notice says
// so, unless silenced) or the task cannot be added (no default task queue).
// A duration above the largest 32-bit signed value waits that long.
vynNetInt64 vynNetTimeOut_Start(const TTimeOutDelegate& onTimeOut, std::uint32_t durationMs);
// Marks the running time-out with that id cancelled: its delegate is never
// called and its slot is free after the task's next update. Nothing for the
// invalid id or an id no slot holds.
void vynNetTimeOut_Cancel(const vynNetInt64& id);

// Frees every slot; true. For a fresh start (the slots' tasks must be gone
// with their queue).
bool InitTimeOutTaskState();
// How many slots are busy.
std::int32_t vynNetTimeOut_BusyCount();

class CTimeOutTask {
public:
    // The body of every time-out task; its user data is its slot.
    vynTask::EState Update(int, vynTask, dtl::any_ptr& userData);
};

} // namespace qor
