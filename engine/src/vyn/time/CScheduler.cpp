#include "vyn/time/CScheduler.h"

#include <new>

#include "vyn/dbg/Notify.h"
#include "vyn/mem/memory.h"
#include "vyn/time/clock.h"

namespace qor::vyn::time {

namespace {

using TInfo = CScheduler::TData::TInfo;
using TInfoList = ::qor::dtl::svector<TInfo>;

// Scheduler times are compared modulo 2^32: a is not later than b when b - a,
// read as a signed difference, is not negative. The differences that occur
// stay far below 2^31 ms (an update covers less than 500 ms and a process
// lags at most one period), so this order is exact until the time wraps and
// stays exact across the wrap.
inline bool NotLater(unsigned int a, unsigned int b) { return static_cast<std::int32_t>(b - a) >= 0; }
inline bool Earlier(unsigned int a, unsigned int b) { return static_cast<std::int32_t>(a - b) < 0; }

inline unsigned int RoundDown(unsigned int time, unsigned int period)
{
    return period != 0 ? time - time % period : time;
}

inline unsigned int ClockNow() { return static_cast<unsigned int>(GetCurrentMili()); }

// Index at which a record of `priority` joins a list ordered by descending
// priority: after every record of equal or higher priority.
unsigned int InsertPosition(const TInfoList& list, unsigned int priority)
{
    unsigned int first = 0;
    unsigned int count = list.size();
    while (count > 0) {
        const unsigned int half = count / 2;
        if (list[first + half].mPriority >= priority) {
            first += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    return first;
}

using TDue = CScheduler::TData::TDue;

constexpr unsigned int kSplitOrder = 0x80000000u;

// The length of a record's next timed run, 0 when it has none: a fixed-step
// record runs whole periods, a split-step one up to the next multiple of its
// period. Connect and ChangePeriod refuse a fixed-step period of 0; should one
// appear it is skipped rather than looped on forever.
inline unsigned int TimedStep(const TInfo& info, bool isSplit)
{
    if (!info.IsActive() || info.mPeriod == 0) return 0;
    return isSplit ? info.mPeriod - info.mLastRunTime % info.mPeriod : info.mPeriod;
}

// Earlier due time first, then higher priority, then fixed-step before
// split-step and list position: the order the timed runs are made in. Due
// times are measured from a base so the modulo-2^32 order becomes a plain one.
inline TDue MakeDue(unsigned int due, unsigned int base, unsigned int priority, unsigned int order)
{
    const unsigned int biased = (due - base) ^ 0x80000000u;
    return {(std::uint64_t(biased) << 32) | std::uint64_t(~priority), order};
}

inline bool RunsLater(const TDue& a, const TDue& b)
{
    return a.mKey != b.mKey ? a.mKey > b.mKey : a.mOrder > b.mOrder;
}

void DropRemoved(TInfoList& list)
{
    unsigned int keep = 0;
    for (unsigned int i = 0; i < list.size(); ++i) {
        if (list[i].IsRemoved()) continue;
        if (keep != i) list[keep] = list[i];
        ++keep;
    }
    while (list.size() > keep) list.pop_back();
}

} // namespace

void CScheduler::TData::PreprocessInfo()
{
    for (auto& list : mProcesses) DropRemoved(list);

    for (unsigned int i = 0; i < mPending.size(); ++i) {
        const TInfo& info = mPending[i];
        if (info.IsRemoved() || info.mType >= kTypeCount) continue;
        TInfoList& list = mProcesses[info.mType];
        const unsigned int at = InsertPosition(list, info.mPriority);
        // A failed insertion (no memory) loses only this record; it was
        // accepted by Connect, so report it where it is known.
        if (!QOR_CHECK(list.insert(list.begin() + at, info) != nullptr,
                       "CScheduler: no memory to add process %u; it will not run", info.mId)) {
            continue;
        }
    }
    mPending.clear();
}

CScheduler::~CScheduler() { End(); }

bool CScheduler::Init()
{
    if (!QOR_CHECK(mData == nullptr, "CScheduler::Init: the scheduler is already initialised")) return false;
    void* storage = ::qor::vyn::mem::Alloc(sizeof(TData), ::qor::vyn::mem::kDefaultCategory);
    if (!QOR_CHECK(storage != nullptr, "CScheduler::Init: no memory for the scheduler state")) return false;
    mData = ::new (storage) TData();
    mData->mLastClock = ClockNow();
    return true;
}

void CScheduler::End()
{
    if (mData == nullptr) return;
    if (!QOR_CHECK(!mData->mInUpdate, "CScheduler::End can't be called from inside a process")) return;
    // Pending first, then the lists of types 2, 1 and 0.
    mData->mPending.clear();
    for (unsigned int t = TData::kTypeCount; t-- > 0;) mData->mProcesses[t].clear();
    mData->mDue.clear();
    mData->~TData();
    ::qor::vyn::mem::Free(mData);
    mData = nullptr;
}

unsigned int CScheduler::Connect(const TDelegate& delegate, EProcessType type, unsigned int period,
                                 unsigned int priority)
{
    if (!QOR_CHECK(mData != nullptr, "CScheduler::Connect: the scheduler is not initialised")) return kNoProcess;
    if (!QOR_CHECK(static_cast<std::uint32_t>(type) < TData::kTypeCount,
                   "CScheduler::Connect: unknown process type %u", static_cast<unsigned int>(type))) {
        return kNoProcess;
    }
    if (!QOR_CHECK(type != eFixedStep || period > 0,
                   "CScheduler::Connect: a fixed-step process needs a period above 0")) {
        return kNoProcess;
    }
    if (!QOR_CHECK(!delegate.empty(), "CScheduler::Connect: empty delegate")) return kNoProcess;
    // The id after the last one would be kNoProcess itself: ids are never reused.
    if (!QOR_CHECK(mData->mNextId != kNoProcess, "CScheduler::Connect: process ids exhausted")) return kNoProcess;

    TInfo info;
    info.mType = type;
    info.mPriority = priority;
    info.mPeriod = period;
    info.mDelegate = delegate;
    info.mId = mData->mNextId;
    info.mLastRunTime = RoundDown(mData->mTime, period);
    info.mFlags = TInfo::eFlagEnabled;
    if (!QOR_CHECK(mData->mPending.push_back(info) != nullptr, "CScheduler::Connect: no memory")) return kNoProcess;
    ++mData->mNextId;
    return info.mId;
}

CScheduler::TData::TInfo* CScheduler::FindLive(unsigned int id) const
{
    if (mData == nullptr || id == kNoProcess) return nullptr;
    for (auto& list : mData->mProcesses) {
        for (TInfo& info : list) {
            if (info.mId == id && !info.IsRemoved()) return &info;
        }
    }
    for (TInfo& info : mData->mPending) {
        if (info.mId == id && !info.IsRemoved()) return &info;
    }
    return nullptr;
}

void CScheduler::Disconnect(unsigned int id)
{
    if (TInfo* info = FindLive(id)) {
        info->mFlags |= TInfo::eFlagRemoved;
        mData->mDueDirty = true;
    }
}

void CScheduler::Enable(unsigned int id, bool enable)
{
    TInfo* info = FindLive(id);
    if (info == nullptr) return;
    mData->mDueDirty = true;
    if (enable) {
        info->mFlags |= TInfo::eFlagEnabled;
        info->mLastRunTime = RoundDown(mData->mTime, info->mPeriod);
    } else {
        info->mFlags &= static_cast<std::uint8_t>(~TInfo::eFlagEnabled);
    }
}

bool CScheduler::IsEnabled(unsigned int id) const
{
    const TInfo* info = FindLive(id);
    return info != nullptr && info->IsEnabled();
}

void CScheduler::ChangePeriod(unsigned int id, unsigned int period)
{
    TInfo* info = FindLive(id);
    if (info == nullptr) return;
    if (!QOR_CHECK(info->mType != eFixedStep || period > 0,
                   "CScheduler::ChangePeriod: a fixed-step process needs a period above 0")) {
        return;
    }
    info->mPeriod = period;
    mData->mDueDirty = true;
}

void CScheduler::ChangePriority(unsigned int id, unsigned int priority)
{
    if (TInfo* info = FindLive(id)) {
        info->mPriority = priority;
        mData->mDueDirty = true;
    }
}

const CScheduler::TData::TInfo* CScheduler::GetInfo(unsigned int id) const { return FindLive(id); }

unsigned int CScheduler::FindProcess(const TDelegate& delegate) const
{
    if (mData == nullptr) return kNoProcess;
    for (const auto& list : mData->mProcesses) {
        for (const TInfo& info : list) {
            if (!info.IsRemoved() && info.mDelegate == delegate) return info.mId;
        }
    }
    for (const TInfo& info : mData->mPending) {
        if (!info.IsRemoved() && info.mDelegate == delegate) return info.mId;
    }
    return kNoProcess;
}

void CScheduler::SetTimePaused(bool paused)
{
    if (mData == nullptr) return;
    if (paused) {
        if (mData->mPaused) return;
        mData->mLastClock = ClockNow();
        mData->mPaused = true;
    } else {
        mData->mPaused = false;
        mData->mLastClock = ClockNow();
    }
}

bool CScheduler::IsTimePaused() const { return mData != nullptr && mData->mPaused; }

void CScheduler::SetMinElapsed(unsigned int ms)
{
    if (mData != nullptr) mData->mMinElapsed = ms;
}

unsigned int CScheduler::GetLastUpdateTime() const { return mData != nullptr ? mData->mTime : 0; }

bool CScheduler::CanStartUpdate(const char* operation) const
{
    if (mData == nullptr) return false;
    return QOR_CHECK(!mData->mInUpdate, "CScheduler::%s can't be called from inside a process", operation);
}

void CScheduler::Update()
{
    if (!CanStartUpdate("Update")) return;
    TData& data = *mData;
    data.PreprocessInfo();

    unsigned int elapsed = 0;
    if (!data.mPaused) {
        const unsigned int now = ClockNow();
        elapsed = now - data.mLastClock;
        data.mLastClock = now;
    }
    data.mAccumulated += elapsed;
    if (data.mAccumulated < data.mMinElapsed) return;
    if (elapsed >= kLostFrameMs) {
        // A stall (a breakpoint, a suspended app): running it would make every
        // fixed-step process catch up at once, so the time is dropped.
        data.mAccumulated = 0;
        return;
    }
    UpdateWithTime(data.mAccumulated);
    data.mAccumulated = 0;
}

void CScheduler::UpdateFixedStep(unsigned int step)
{
    if (!CanStartUpdate("UpdateFixedStep")) return;
    mData->PreprocessInfo();
    if (mData->mPaused) UpdateWithTime(step);
}

bool CScheduler::CollectDue(unsigned int target)
{
    TData& data = *mData;
    const TInfoList& fixed = data.mProcesses[eFixedStep];
    const TInfoList& split = data.mProcesses[eSplitStep];
    if (data.mDue.size() < fixed.size() + split.size() && !data.mDue.resize(fixed.size() + split.size())) return false;
    data.mDueBase = data.mTime;
    TDue* due = data.mDue.begin();
    unsigned int n = 0;
    for (const TInfoList* list : {&fixed, &split}) {
        const bool isSplit = list == &split;
        for (unsigned int i = 0; i < list->size(); ++i) {
            const TInfo& info = (*list)[i];
            const unsigned int step = TimedStep(info, isSplit);
            if (step == 0 || !NotLater(info.mLastRunTime + step, target)) continue;
            // Insertion keeps the latest first, so the next run is the last entry.
            const TDue d = MakeDue(info.mLastRunTime + step, data.mDueBase, info.mPriority,
                                   (isSplit ? kSplitOrder : 0u) | i);
            unsigned int at = n++;
            for (; at > 0 && RunsLater(d, due[at - 1]); --at) due[at] = due[at - 1];
            due[at] = d;
        }
    }
    data.mDueCount = n;
    data.mDueDirty = false;
    return true;
}

bool CScheduler::RunTimedInOrder(unsigned int target)
{
    TData& data = *mData;
    if (!CollectDue(target)) return false;
    TDue* due = data.mDue.begin();
    while (data.mDueCount != 0) {
        const TDue top = due[--data.mDueCount];
        const bool isSplit = (top.mOrder & kSplitOrder) != 0;
        TInfoList& list = data.mProcesses[isSplit ? eSplitStep : eFixedStep];
        const unsigned int index = top.mOrder & ~kSplitOrder;
        TInfo& chosen = list[index];
        const unsigned int step = TimedStep(chosen, isSplit);
        if (Earlier(data.mTime, chosen.mLastRunTime)) data.mTime = chosen.mLastRunTime;
        const TDelegate call = chosen.mDelegate;
        call(step, *this);
        TInfo& after = list[index];
        after.mLastRunTime += step;

        if (data.mDueDirty) {
            // A delegate changed some record: collect again from what the
            // records say now (the scan way when that cannot be had).
            if (!CollectDue(target)) return false;
            due = data.mDue.begin();
            continue;
        }
        // Only the record that ran has a new due time: back into the order
        // when it falls inside this update.
        const unsigned int next = TimedStep(after, isSplit);
        if (next == 0 || !NotLater(after.mLastRunTime + next, target)) continue;
        const TDue d = MakeDue(after.mLastRunTime + next, data.mDueBase, after.mPriority, top.mOrder);
        unsigned int at = data.mDueCount++;
        for (; at > 0 && RunsLater(d, due[at - 1]); --at) due[at] = due[at - 1];
        due[at] = d;
    }
    return true;
}

// The timed runs without the ordered list (when it cannot be had): every pick scans
// every record.
void CScheduler::RunTimedByScan(unsigned int target)
{
    TData& data = *mData;
    TInfoList& fixed = data.mProcesses[eFixedStep];
    TInfoList& split = data.mProcesses[eSplitStep];
    data.mDueDirty = true;
    for (;;) {
        TInfoList* bestList = nullptr;
        unsigned int bestIndex = 0;
        unsigned int bestDue = 0;
        unsigned int bestStep = 0;
        auto consider = [&](TInfoList& list, bool isSplit) {
            for (unsigned int i = 0; i < list.size(); ++i) {
                const TInfo& info = list[i];
                const unsigned int step = TimedStep(info, isSplit);
                if (step == 0) continue;
                const unsigned int due = info.mLastRunTime + step;
                if (!NotLater(due, target)) continue;
                const bool better = bestList == nullptr || Earlier(due, bestDue) ||
                                    (due == bestDue && info.mPriority > bestList->operator[](bestIndex).mPriority);
                if (better) {
                    bestList = &list;
                    bestIndex = i;
                    bestDue = due;
                    bestStep = step;
                }
            }
        };
        consider(fixed, false);
        consider(split, true);
        if (bestList == nullptr) break;

        TInfo& chosen = (*bestList)[bestIndex];
        if (Earlier(data.mTime, chosen.mLastRunTime)) data.mTime = chosen.mLastRunTime;
        const TDelegate call = chosen.mDelegate;
        call(bestStep, *this);
        (*bestList)[bestIndex].mLastRunTime += bestStep;
    }
}

void CScheduler::UpdateWithTime(unsigned int elapsed)
{
    if (!CanStartUpdate("UpdateWithTime")) return;
    TData& data = *mData;
    data.mInUpdate = true;
    const unsigned int target = data.mTime + elapsed;
    TInfoList& variable = data.mProcesses[eVariableStep];
    TInfoList& split = data.mProcesses[eSplitStep];

    // Phase 1: timed runs in order of due time. The lists do not move while
    // processes run (Connect only grows the pending list), so positions stay
    // valid across the calls.
    if (!RunTimedInOrder(target)) RunTimedByScan(target);

    // Phase 2: end-of-update runs, variable-step and split-step merged by
    // priority, split-step first on equal priority.
    unsigned int iv = 0;
    unsigned int is = 0;
    while (iv < variable.size() || is < split.size()) {
        TInfoList* list;
        unsigned int index;
        if (is < split.size() && (iv >= variable.size() || split[is].mPriority >= variable[iv].mPriority)) {
            list = &split;
            index = is++;
        } else {
            list = &variable;
            index = iv++;
        }
        const TInfo& info = (*list)[index];
        if (!info.IsActive() || !NotLater(info.mLastRunTime, target)) continue;
        const TDelegate call = info.mDelegate;
        call(target - info.mLastRunTime, *this);
        (*list)[index].mLastRunTime = target;
    }

    data.mTime = target;
    data.mInUpdate = false;
}

} // namespace qor::vyn::time
