#include "vyn/time/CScheduler.h"

#include <algorithm>
#include <bit>
#include <new>

#include "vyn/Notify.h"
#include "vyn/mem/memory.h"
#include "vyn/time/clock.h"

namespace qor::vyn::time {

namespace {

using TInfo = CScheduler::TData::TInfo;
using TInfoList = ::qor::dtl::svector<TInfo>;

// Scheduler times are unsigned 32-bit counts compared as the numbers they
// are. An update reads every time a record holds as lying at or before its
// target and less than 2^32 ms before it, that is by its distance back from
// the target: a due time past 2^32 (a period above what is left of the 32-bit
// range) is as late as it really is, and the scheduler goes on working when
// its own time wraps after about 49.7 days. Only a record that has not been
// given time for 2^32 ms or more is misread, as more recent than it is.
//
// True when `a` is earlier than `b`, both read back from `target`.
inline bool Before(unsigned int a, unsigned int b, unsigned int target) { return target - a > target - b; }

// A record's time as a wide time (the scheduler's time counted without
// wrapping): the latest one at or before `target` with those low 32 bits.
inline std::uint64_t Widen(unsigned int time, std::uint64_t target)
{
    return target - static_cast<unsigned int>(static_cast<unsigned int>(target) - time);
}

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

// The length of a record's next timed run, 0 when it has none: a fixed-step
// record runs whole periods, a split-step one up to the next multiple of its
// period. Connect and ChangePeriod refuse a fixed-step period of 0; should one
// appear it is skipped rather than looped on forever.
inline unsigned int TimedStep(const TInfo& info, bool isSplit)
{
    if (!info.IsActive() || info.mPeriod == 0) return 0;
    return isSplit ? info.mPeriod - info.mLastRunTime % info.mPeriod : info.mPeriod;
}

// Earlier due time first, then the rank: the order the timed runs are made
// in. A due run lies less than 2^32 ms before the target, so its distance
// back from the target, inverted, orders it in 32 bits.
inline std::uint64_t DueKey(std::uint64_t due, std::uint64_t target, unsigned int rank)
{
    const auto back = static_cast<unsigned int>(target - due);
    return (std::uint64_t(~back) << 32) | rank;
}

// Up to this many runs due in one update are ordered by counting (n * n
// comparisons without branches); more by insertion.
constexpr unsigned int kCountingSortMax = 32;
// Due times of one update that span fewer milliseconds than this are sorted
// by counting them into one bucket per millisecond.
constexpr unsigned int kDueBuckets = 64;

// Adds a key to the keys in [first, end) of `due`, kept earliest first.
// Records are mostly collected in the order they fall due, so this rarely
// moves anything.
inline void InsertDue(std::uint64_t* due, unsigned int first, unsigned int end, std::uint64_t key)
{
    unsigned int at = end;
    for (; at > first && key < due[at - 1]; --at) due[at] = due[at - 1];
    due[at] = key;
}

// The lowest set bit of a word that has one: no test for a word of 0.
//
// On x86 the bit scan leaves its destination unchanged for a word of 0, so
// the processor makes it wait for that register's old value even when the
// word is not 0. Left to the compiler, the register was the one that last
// held the step passed to the previous call, which chained every run of the
// wheel's walk to the loads of the run before it (about 18 cycles a run).
// Scanning the word in its own register leaves only the real dependency.
inline unsigned int LowestBit(std::uint64_t bits)
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    __asm__("bsfq %0, %0" : "+r"(bits) : : "cc");
    return static_cast<unsigned int>(bits);
#else
    return static_cast<unsigned int>(__builtin_ctzll(bits));
#endif
}

// True when it dropped anything.
bool DropRemoved(TInfoList& list)
{
    unsigned int keep = 0;
    for (unsigned int i = 0; i < list.size(); ++i) {
        if (list[i].IsRemoved()) continue;
        if (keep != i) list[keep] = list[i];
        ++keep;
    }
    if (keep == list.size()) return false;
    while (list.size() > keep) list.pop_back();
    return true;
}

} // namespace

void CScheduler::TData::PreprocessInfo()
{
    // Records that move or join change the positions the timed table names.
    for (auto& list : mProcesses) {
        if (DropRemoved(list)) mDueDirty = true;
    }
    if (!mPending.empty()) mDueDirty = true;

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
    mData->mFrameClock = mData->mLastClock;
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
    mData->mTimed.clear();
    mData->mByRank.clear();
    mData->mEndRuns.clear();
    mData->~TData();
    ::qor::vyn::mem::Free(mData);
    mData = nullptr;
}

unsigned int CScheduler::Connect(const TDelegate& delegate, EProcessType type, unsigned int period,
                                 unsigned int priority)
{
    if (!QOR_CHECK(mData != nullptr, "CScheduler::Connect: the scheduler is not initialised")) return kNoProcess;
    if (!QOR_CHECK(static_cast<std::uint32_t>(type) < TData::kTypeCount, "CScheduler::Connect: unknown process type %u",
                   static_cast<unsigned int>(type))) {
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

void CScheduler::Update() { Update(ClockNow()); }

unsigned int CScheduler::GetClockReading() const { return mData ? mData->mFrameClock : 0; }

void CScheduler::Update(unsigned int now)
{
    if (!CanStartUpdate("Update")) return;
    TData& data = *mData;
    data.PreprocessInfo();
    data.mFrameClock = now;

    unsigned int elapsed = 0;
    if (!data.mPaused) {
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

bool CScheduler::RebuildTimed(std::uint64_t target)
{
    TData& data = *mData;
    TInfoList& fixed = data.mProcesses[eFixedStep];
    TInfoList& variable = data.mProcesses[eVariableStep];
    TInfoList& split = data.mProcesses[eSplitStep];
    const unsigned int count = fixed.size() + split.size();
    const unsigned int ends = variable.size() + split.size();
    data.mWheelValid = false;
    if (data.mByRank.size() < count && !data.mByRank.resize(count)) return false;
    if (data.mEndRuns.size() < ends && !data.mEndRuns.resize(ends)) return false;
    // Records are numbered fixed-step first, each type in list order, so the
    // number breaks ties of priority the way runs are ordered.
    auto record = [&](unsigned int t) -> TInfo& { return t >= fixed.size() ? split[t - fixed.size()] : fixed[t]; };
    unsigned int* byRank = data.mByRank.begin();
    unsigned int live = 0;
    for (unsigned int t = 0; t < count; ++t) {
        if (TimedStep(record(t), t >= fixed.size()) != 0) byRank[live++] = t;
    }
    std::sort(byRank, byRank + live, [&](unsigned int a, unsigned int b) {
        const unsigned int pa = record(a).mPriority, pb = record(b).mPriority;
        return pa != pb ? pa > pb : a < b;
    });
    if (data.mTimed.size() != live && !data.mTimed.resize(live)) return false;
    std::uint64_t oldest = target;
    for (unsigned int r = 0; r < live; ++r) {
        const bool isSplit = byRank[r] >= fixed.size();
        TInfo& info = record(byRank[r]);
        const std::uint64_t start = Widen(info.mLastRunTime, target);
        oldest = std::min(oldest, start);
        data.mTimed[r] = {info.mDelegate, &info, start + TimedStep(info, isSplit), info.mPeriod, isSplit ? 1u : 0u};
    }
    data.mTimedOldest = oldest;
    oldest = target;
    // The merge of the end-of-update runs, as UpdateWithTime makes it. A
    // record that may not run now cannot start to without a change, which
    // marks the table dirty, so it is left out.
    TData::TEndRun* end = data.mEndRuns.begin();
    for (unsigned int iv = 0, is = 0; iv < variable.size() || is < split.size();) {
        TInfo* info;
        if (is < split.size() && (iv >= variable.size() || split[is].mPriority >= variable[iv].mPriority)) {
            info = &split[is++];
        } else {
            info = &variable[iv++];
        }
        if (info->IsActive()) {
            *end++ = {info->mDelegate, info, iv, is};
            oldest = std::min(oldest, Widen(info->mLastRunTime, target));
        }
    }
    data.mEndOldest = oldest;
    // Shrinking never fails.
    (void)data.mEndRuns.resize(static_cast<unsigned int>(end - data.mEndRuns.begin()));
    data.mDueDirty = false;
    return true;
}

bool CScheduler::CollectDue(std::uint64_t target)
{
    TData& data = *mData;
    if (data.mDueDirty && !RebuildTimed(target)) return false;
    const unsigned int count = data.mTimed.size();
    // Twice the records: the keys are gathered in the upper half and
    // placed in order in the lower one.
    if (data.mDue.size() < 2 * count && !data.mDue.resize(2 * count)) return false;
    const TData::TTimed* timed = data.mTimed.begin();
    std::uint64_t* due = data.mDue.begin();
    std::uint64_t* gathered = due + count;
    // Which records are due changes from frame to frame in no pattern a
    // branch predictor learns: every key is written, and only the due ones
    // are kept, without a branch. In rank order, so that a stable sort by
    // due time alone gives the order of the runs.
    unsigned int n = 0;
    for (unsigned int r = 0; r < count; ++r) {
        gathered[n] = DueKey(timed[r].mDue, target, r);
        n += static_cast<unsigned int>(timed[r].mDue <= target);
    }
    // The due times of one update lie close together: counted into one
    // bucket per millisecond, they come out in order without a comparison.
    std::uint32_t lowest = 0xFFFFFFFFu;
    std::uint32_t highest = 0;
    for (unsigned int i = 0; i < n; ++i) {
        const auto at = static_cast<std::uint32_t>(gathered[i] >> 32);
        lowest = at < lowest ? at : lowest;
        highest = at > highest ? at : highest;
    }
    if (n > 1 && highest - lowest < kDueBuckets) {
        unsigned int start[kDueBuckets + 1] = {};
        for (unsigned int i = 0; i < n; ++i) ++start[(gathered[i] >> 32) - lowest + 1];
        for (unsigned int b = 1; b <= highest - lowest; ++b) start[b] += start[b - 1];
        for (unsigned int i = 0; i < n; ++i) due[start[(gathered[i] >> 32) - lowest]++] = gathered[i];
    } else if (n <= kCountingSortMax) {
        // The place of each key is the number of keys before it (keys are
        // distinct: ranks are): no branch depends on the keys.
        for (unsigned int i = 0; i < n; ++i) {
            const std::uint64_t key = gathered[i];
            unsigned int place = 0;
            for (unsigned int j = 0; j < n; ++j) place += static_cast<unsigned int>(gathered[j] < key);
            due[place] = key;
        }
    } else {
        for (unsigned int i = 0; i < n; ++i) InsertDue(due, 0, i, gathered[i]);
    }
    data.mDueTarget = target;
    data.mDueNext = 0;
    data.mDueCount = n;
    return true;
}

bool CScheduler::BuildWheel()
{
    TData& data = *mData;
    constexpr unsigned int kSlots = TData::kWheelSlots;
    const unsigned int count = data.mTimed.size();
    if (count > TData::kWheelRecords) return false;
    std::uint64_t* wheel = data.mWheel;
    std::fill(wheel, wheel + kSlots, std::uint64_t(0));
    std::uint64_t occupied = 0;
    for (unsigned int r = 0; r < count; ++r) {
        const TData::TTimed& timed = data.mTimed[r];
        // A run already due (a period shortened below the time since the
        // last run) is behind the wheel's turn, a far one beyond its reach.
        if (timed.mDue - data.mWideTime - 1 >= TData::kWheelReach) return false;
        if (timed.mPeriod > TData::kWheelReach) return false;
        wheel[timed.mDue % kSlots] |= std::uint64_t(1) << r;
        occupied |= std::uint64_t(1) << (timed.mDue % kSlots);
    }
    data.mWheelOccupied = occupied;
    data.mWheelValid = true;
    return true;
}

// The timed runs of an update from the wheel. False when a delegate changed
// a record: the runs left are then made the collecting way.
bool CScheduler::RunTimedByWheel(std::uint64_t target)
{
    TData& data = *mData;
    constexpr unsigned int kSlots = TData::kWheelSlots;
    TData::TTimed* const timed = data.mTimed.begin();
    std::uint64_t* const wheel = data.mWheel;
    // Every due time lies after the scheduler time: the milliseconds to
    // visit are the ones after it, up to the target (less than one turn).
    // Bit k of `ahead` stands for the millisecond base + k, set when its
    // bucket is not empty, so only those buckets are visited, without a
    // branch per millisecond.
    const std::uint64_t base = data.mWideTime;
    const auto elapsed = static_cast<unsigned int>(target - base);
    std::uint64_t ahead = std::rotr(data.mWheelOccupied, static_cast<int>(base % kSlots)) &
                          (((std::uint64_t(2) << elapsed) - 1) & ~std::uint64_t(1));
    while (ahead != 0) {
        const auto k = LowestBit(ahead);
        ahead &= ahead - 1;
        const std::uint64_t now = base + k;
        const auto slot = static_cast<unsigned int>(now % kSlots);
        // The bucket is emptied; a record due on a later turn goes back, a
        // record that runs goes to the bucket of its next due time (this
        // one again only on a later turn, so it is not met again here).
        std::uint64_t bits = wheel[slot];
        wheel[slot] = 0;
        data.mWheelOccupied &= ~(std::uint64_t(1) << slot);
        // The runs of this millisecond, in rank order.
        do {
            const auto r = LowestBit(bits);
            bits &= bits - 1;
            TData::TTimed& run = timed[r];
            if (run.mDue != now) {
                wheel[slot] |= std::uint64_t(1) << r;
                data.mWheelOccupied |= std::uint64_t(1) << slot;
                continue;
            }
            TInfo& info = *run.mInfo;
            const unsigned int start = info.mLastRunTime;
            const auto end = static_cast<unsigned int>(now);
            const unsigned int step = end - start;
            data.mTime = Before(data.mTime, start, static_cast<unsigned int>(target)) ? start : data.mTime;
            // The record is moved before its call: unchanged by the call it
            // will hold `now`, and a change drops the wheel. A split-step run
            // ends on a multiple of the period, so the next one is a whole
            // period, unless the time wrapped past 2^32 (not a multiple of
            // most periods).
            const unsigned int period = run.mPeriod;
            const unsigned int next = end < start && run.mSplit != 0 ? period - end % period : period;
            run.mDue = now + next;
            wheel[run.mDue % kSlots] |= std::uint64_t(1) << r;
            data.mWheelOccupied |= std::uint64_t(1) << (run.mDue % kSlots);
            // Due again in this update: a bucket still ahead. Rare (a period
            // shorter than the update), and a branch rather than a select, so
            // the choice of the next bucket does not wait for this run's
            // loads: the walk of the buckets can go on ahead of the calls.
            if (next <= elapsed - k) [[unlikely]]
                ahead |= std::uint64_t(1) << (k + next);
            run.mCall(step, *this);
            // Added to what the record holds now: the delegate may have restarted it.
            info.mLastRunTime += step;
            if (data.mDueDirty) {
                // A delegate changed some record: the collecting way goes on
                // from what the records say now.
                data.mWheelValid = false;
                return false;
            }
        } while (bits != 0);
    }
    return true;
}

bool CScheduler::RunTimedInOrder(std::uint64_t target)
{
    TData& data = *mData;
    // Runs only move last run times later, so the oldest one stays a bound.
    if (target - data.mTimedOldest > 0xFFFFFFFFu) data.mDueDirty = true;
    if (data.mDueDirty && !RebuildTimed(target)) return false;
    // An update on the wheel covers less than one turn of it, and its due
    // times are wide times like those of the collecting way, so both make
    // the same order.
    if (target - data.mWideTime < TData::kWheelSlots && (data.mWheelValid || BuildWheel())) {
        if (RunTimedByWheel(target)) return true;
    }
    data.mWheelValid = false;
    if (!CollectDue(target)) return false;
    std::uint64_t* due = data.mDue.begin();
    while (data.mDueNext != data.mDueCount) {
        const unsigned int rank = static_cast<unsigned int>(due[data.mDueNext++]);
        TData::TTimed& timed = data.mTimed[rank];
        const bool isSplit = timed.mSplit != 0;
        // The lists do not move while processes run (Connect only grows the
        // pending list), so the record stays where the table found it.
        TInfo& chosen = *timed.mInfo;
        // The table holds the end of the run; the record, where it starts.
        const unsigned int start = chosen.mLastRunTime;
        const unsigned int step = static_cast<unsigned int>(timed.mDue) - start;
        if (Before(data.mTime, start, static_cast<unsigned int>(target))) data.mTime = start;
        timed.mCall(step, *this);
        TInfo& after = chosen;
        // Added to what the record holds now: the delegate may have restarted it.
        after.mLastRunTime += step;

        if (data.mDueDirty) {
            // A delegate changed some record: collect again from what the
            // records say now (the scan way when that cannot be had).
            if (!CollectDue(target)) return false;
            due = data.mDue.begin();
            continue;
        }
        // Only the record that ran has a new due time. A split-step run ends
        // on a multiple of the period, so the next one is a whole period,
        // unless the sum wrapped past 2^32 (not a multiple of most periods).
        const unsigned int next = isSplit && after.mLastRunTime < start ? TimedStep(after, true) : after.mPeriod;
        // Unchanged by the call, the record now holds the end of this run.
        timed.mDue += next;
        if (timed.mDue > target) continue;
        if (data.mDueCount == data.mDue.size()) {
            // The runs made are behind mDueNext: the room they held takes
            // the rest (there is at most one entry per record).
            const unsigned int left = data.mDueCount - data.mDueNext;
            for (unsigned int i = 0; i < left; ++i) due[i] = due[data.mDueNext + i];
            data.mDueNext = 0;
            data.mDueCount = left;
        }
        InsertDue(due, data.mDueNext, data.mDueCount, DueKey(timed.mDue, data.mDueTarget, rank));
        ++data.mDueCount;
    }
    return true;
}

// The timed runs without the ordered list (when it cannot be had): every pick scans
// every record.
void CScheduler::RunTimedByScan(unsigned int target)
{
    // Due times are kept as their distance back from the target: a record
    // is due when its step does not exceed the distance of its last run.
    TData& data = *mData;
    TInfoList& fixed = data.mProcesses[eFixedStep];
    TInfoList& split = data.mProcesses[eSplitStep];
    data.mDueDirty = true;
    for (;;) {
        TInfoList* bestList = nullptr;
        unsigned int bestIndex = 0;
        unsigned int bestBack = 0;
        unsigned int bestStep = 0;
        auto consider = [&](TInfoList& list, bool isSplit) {
            for (unsigned int i = 0; i < list.size(); ++i) {
                const TInfo& info = list[i];
                const unsigned int step = TimedStep(info, isSplit);
                if (step == 0) continue;
                const unsigned int lastBack = target - info.mLastRunTime;
                if (step > lastBack) continue;
                const unsigned int back = lastBack - step;
                const bool better = bestList == nullptr || back > bestBack ||
                                    (back == bestBack && info.mPriority > bestList->operator[](bestIndex).mPriority);
                if (better) {
                    bestList = &list;
                    bestIndex = i;
                    bestBack = back;
                    bestStep = step;
                }
            }
        };
        consider(fixed, false);
        consider(split, true);
        if (bestList == nullptr) break;

        TInfo& chosen = (*bestList)[bestIndex];
        if (Before(data.mTime, chosen.mLastRunTime, target)) data.mTime = chosen.mLastRunTime;
        // Called where it is stored: the lists do not move while processes
        // run, and the call reads the member function before the body runs.
        chosen.mDelegate(bestStep, *this);
        (*bestList)[bestIndex].mLastRunTime += bestStep;
    }
}

void CScheduler::UpdateWithTime(unsigned int elapsed)
{
    if (!CanStartUpdate("UpdateWithTime")) return;
    TData& data = *mData;
    data.mInUpdate = true;
    const std::uint64_t wideTarget = data.mWideTime + elapsed;
    const auto target = static_cast<unsigned int>(wideTarget);
    TInfoList& variable = data.mProcesses[eVariableStep];
    TInfoList& split = data.mProcesses[eSplitStep];

    // Phase 1: timed runs in order of due time. The lists do not move while
    // processes run (Connect only grows the pending list), so positions stay
    // valid across the calls.
    if (!RunTimedInOrder(wideTarget)) RunTimedByScan(target);

    // Phase 2: end-of-update runs, variable-step and split-step merged by
    // priority, split-step first on equal priority. While no record changes,
    // the merge made when the table was built is the one to follow; after a
    // change, the rest is merged from what the records say now. Every last
    // run time lies at or before the target, so each active record runs.
    unsigned int iv = 0;
    unsigned int is = 0;
    // The next timed run of a split-step record stays the multiple of its
    // period it was, unless its time wraps past 2^32 with this run. Every
    // last run time the end runs read lies between mEndOldest and the
    // target, so only an update whose span from there crosses a multiple of
    // 2^32 (once in 49 days) can do that: it takes the merge below, which
    // checks each record.
    if (((data.mEndOldest ^ wideTarget) >> 32) != 0) data.mDueDirty = true;
    if (!data.mDueDirty) {
        const TData::TEndRun* run = data.mEndRuns.begin();
        const TData::TEndRun* const end = run + data.mEndRuns.size();
        while (run != end) {
            TInfo& info = *run->mInfo;
            run->mCall(target - info.mLastRunTime, *this);
            info.mLastRunTime = target;
            if (data.mDueDirty) break;
            ++run;
        }
        if (run == end) {
            iv = variable.size();
            is = split.size();
            data.mEndOldest = wideTarget;
        } else {
            iv = run->mVariableAfter;
            is = run->mSplitAfter;
        }
    }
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
        if (!info.IsActive()) continue;
        const unsigned int last = info.mLastRunTime;
        info.mDelegate(target - last, *this); // called in place, as in the timed runs
        if (list == &split && target < last) data.mDueDirty = true;
        (*list)[index].mLastRunTime = target;
    }

    data.mTime = target;
    data.mWideTime = wideTarget;
    data.mInUpdate = false;
}

} // namespace qor::vyn::time
