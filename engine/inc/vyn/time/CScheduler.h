#pragma once
// The frame scheduler: every piece of recurring per-frame work is a process,
// a delegate connected with a process type, a period and a priority.
//
// Scheduler time is an unsigned 32-bit count of milliseconds, 0 at Init, that
// advances only through updates (and, while time is paused, only through
// UpdateFixedStep). Each update first repeats the timed runs of fixed-step and
// split-step processes in order of due time (equal due times: higher priority
// first, then fixed-step before split-step, then order of joining), then runs
// every variable-step and split-step process once with the rest of the time,
// in order of priority (split-step first on equal priority). A frame whose
// clock time is 500 ms or more runs nothing and that time is lost.
//
// Main thread only, no locks. A process delegate may call every operation
// except Init, End, Update, UpdateWithTime and UpdateFixedStep (those are
// refused from inside an update). Records move only at the start of an
// update, so a delegate may connect, disconnect, enable, disable or retune
// any process, itself included.
//
// Times are compared as the unsigned numbers they are: a process whose period
// reaches past 2^32 - 1 ms of scheduler time waits all of it. An update reads
// each time a record holds as lying less than 2^32 ms before its end, so the
// scheduler keeps working when its time wraps after about 49.7 days of running.

#include <cstdint>

#include "dtl/delegate.h"
#include "dtl/vector.h"

namespace qor::vyn::time {

class CScheduler {
public:
    enum EProcessType : std::uint32_t {
        eFixedStep = 0,    // runs once per whole period, each call given exactly the period
        eVariableStep = 1, // runs once at the end of every update with the time since its last run
        eSplitStep = 2,    // runs at each multiple of its period and once more at the end of the update
    };

    // Called with the milliseconds of scheduler time that the call covers and the scheduler.
    using TDelegate = ::qor::dtl::delegate<void(unsigned int, CScheduler&)>;

    // The id that stands for no process (all 32 bits set).
    static constexpr unsigned int kNoProcess = 0xFFFFFFFFu;
    // A frame whose clock elapsed time reaches this is dropped.
    static constexpr unsigned int kLostFrameMs = 500;

    struct TData {
        // One process record. Plain data: records are copied field by field
        // when they move between lists.
        struct TInfo {
            enum : std::uint8_t { eFlagEnabled = 0x01, eFlagRemoved = 0x02 };

            EProcessType mType;
            unsigned int mPriority; // the larger value goes first
            unsigned int mPeriod;   // milliseconds
            TDelegate mDelegate;
            unsigned int mId;
            unsigned int mLastRunTime; // scheduler time up to which the process has been given time
            std::uint8_t mFlags;

            bool IsRemoved() const { return (mFlags & eFlagRemoved) != 0; }
            bool IsEnabled() const { return (mFlags & eFlagEnabled) != 0; }
            // Enabled and not marked for removal: may run.
            bool IsActive() const { return (mFlags & (eFlagEnabled | eFlagRemoved)) == eFlagEnabled; }
        };

        static constexpr unsigned int kTypeCount = 3;

        unsigned int mNextId = 0;
        unsigned int mTime = 0;        // scheduler time
        std::uint64_t mWideTime = 0;   // scheduler time counted without wrapping, mTime in its low bits between updates
        unsigned int mMinElapsed = 0;  // an update waits until this much clock time has gathered
        unsigned int mAccumulated = 0; // clock time gathered and not yet run
        ::qor::dtl::svector<TInfo> mProcesses[kTypeCount]; // per type, descending priority
        ::qor::dtl::svector<TInfo> mPending;               // connected since the last update start
        unsigned int mLastClock = 0;                       // clock reading at the last update
        unsigned int mFrameClock = 0;                      // clock reading of the latest Update, paused or not
        bool mPaused = false;
        bool mInUpdate = false; // set while processes run, to refuse re-entry

        // The next timed run of every fixed-step and split-step record that
        // has one (enabled, not removed, period above 0), kept across
        // updates, in rank order: higher priority first, then fixed-step
        // before split-step, then list position. Runs with equal due times
        // are made in this order. A change to any record (Connect and
        // Disconnect through the next update start, Enable, ChangePeriod,
        // ChangePriority) marks the table dirty and the next collection
        // builds it again from the records.
        struct TTimed {
            TDelegate mCall;      // the record's delegate (a record never changes its delegate)
            TInfo* mInfo;         // the record (records move only at the start of an update, which marks dirty)
            std::uint64_t mDue;   // wide scheduler time at which its next timed run ends
            unsigned int mPeriod; // the record's period
            unsigned int mSplit;  // 1 for a split-step record
        };
        ::qor::dtl::svector<TTimed> mTimed;
        ::qor::dtl::svector<unsigned int> mByRank; // scratch of the build
        // The variable-step and split-step records that may run, in the
        // order of the end-of-update runs, built with mTimed. Each says how
        // far through both lists the merge of the end-of-update runs has
        // gone once it ran, so that a change made by its delegate lets the
        // merge go on from the records.
        struct TEndRun {
            TDelegate mCall;
            TInfo* mInfo;
            unsigned int mVariableAfter;
            unsigned int mSplitAfter;
        };
        ::qor::dtl::svector<TEndRun> mEndRuns;
        // No record of mEndRuns has a last run time before this wide time.
        std::uint64_t mEndOldest = 0;

        // The timing wheel: while no record changes, the due times of mTimed
        // stay sorted into kWheelSlots buckets of one millisecond each (due
        // time modulo kWheelSlots), kept across updates, so an update finds
        // its runs by visiting the buckets of the milliseconds it covers and
        // moves only the records that ran. A bucket is a set of ranks (bit r
        // stands for mTimed[r]), so the runs of one millisecond come out in
        // rank order; mWheelOccupied has bit s set when bucket s is not
        // empty. A bucket also holds records due one or more turns of the
        // wheel later; their due time tells them apart. Used for updates of
        // less than kWheelSlots milliseconds while there are at most
        // kWheelRecords timed records, every due time lies within kWheelReach
        // after the scheduler time and no period exceeds it; otherwise the
        // due runs of an update are collected and sorted (below).
        static constexpr unsigned int kWheelSlots = 64;
        static constexpr unsigned int kWheelRecords = 64;
        static constexpr unsigned int kWheelReach = 1u << 24;
        std::uint64_t mWheel[kWheelSlots] = {};
        std::uint64_t mWheelOccupied = 0;
        bool mWheelValid = false; // the wheel says what mTimed says

        // Working list of an update on the collecting way: the timed runs
        // due in it, earliest first, so the next run is taken without
        // rescanning every record. Each is its due time (measured back from
        // mDueTarget, inverted) above its rank, so one comparison orders two runs.
        ::qor::dtl::svector<std::uint64_t> mDue;
        unsigned int mDueNext = 0;  // the next run to make
        unsigned int mDueCount = 0; // end of the entries of mDue in use
        // No timed record's last run lies before this wide time. An update
        // reads a last run time as less than 2^32 ms before its target; once
        // a record may lie that far back, the table is built again so that
        // its due times read the record the same way.
        std::uint64_t mTimedOldest = 0;
        std::uint64_t mDueTarget = 0; // wide scheduler time the keys are measured from
        bool mDueDirty = true;        // mTimed and mEndRuns no longer say what the records say

        // Start of an update: drops the records marked for removal and merges
        // the pending records into the lists of their types by priority.
        void PreprocessInfo();
    };

    CScheduler() = default;
    ~CScheduler();
    CScheduler(const CScheduler&) = delete;
    CScheduler& operator=(const CScheduler&) = delete;

    // Creates the state: counters and times 0, lists empty, time running, the
    // clock at the last update set to the current clock. False when the state
    // cannot be allocated, or when the scheduler already has state.
    [[nodiscard]] bool Init();
    // Drops every record and frees the state. Does nothing without state.
    void End();
    bool IsInitialized() const { return mData != nullptr; }

    // Appends a pending process; it joins its type list, and can run, from
    // the start of the next update. Its last run time is the scheduler time
    // rounded down to a multiple of the period. Returns its id (ids are
    // handed out 0, 1, 2, ... and never reused).
    // Refused with kNoProcess and a notice: a type other than the three above,
    // a fixed-step process with period 0 (it would be due at every turn and
    // never let the frame end), an empty delegate, no state, or no memory.
    unsigned int Connect(const TDelegate& delegate, EProcessType type, unsigned int period, unsigned int priority);
    // Marks the process for removal: it never runs again, no lookup finds it,
    // and it is dropped at the next update start. Unknown ids (kNoProcess
    // included) do nothing.
    void Disconnect(unsigned int id);
    // true: sets the enabled bit and restarts the process's time as Connect
    // does (also when already enabled). false: clears the enabled bit.
    void Enable(unsigned int id, bool enable);
    bool IsEnabled(unsigned int id) const;
    // Replaces the period in place; the last run time stays. A period of 0 for
    // a fixed-step process is refused with a notice (the period is kept).
    void ChangePeriod(unsigned int id, unsigned int period);
    // Replaces the priority in place; the record keeps its list position
    // (lists are ordered only when records join them).
    void ChangePriority(unsigned int id, unsigned int priority);
    // The record with that id, or null. Valid only until the next update start.
    const TData::TInfo* GetInfo(unsigned int id) const;
    // The id of the first live record whose delegate equals `delegate`
    // (lists of types 0, 1, 2, then the pending list); kNoProcess when none.
    unsigned int FindProcess(const TDelegate& delegate) const;

    // Pausing keeps the first clock reading; resuming restarts the clock
    // reading, so neither the paused span nor the time before it is counted.
    void SetTimePaused(bool paused);
    bool IsTimePaused() const;
    void SetMinElapsed(unsigned int ms);
    // The scheduler time; inside a timed run, the start of the latest step begun.
    unsigned int GetLastUpdateTime() const;

    // The per-frame entry point: merges pending records, measures the clock
    // time since the last update and runs the processes over it.
    void Update();
    // The same with the clock read by the caller (milliseconds of the engine
    // clock), so that one reading serves the whole frame.
    void Update(unsigned int clockNow);
    // The clock reading the latest Update went by (also while time is
    // paused); the reading at Init before the first.
    unsigned int GetClockReading() const;
    // Runs the processes over `elapsed` milliseconds of scheduler time.
    // Does not merge pending records.
    void UpdateWithTime(unsigned int elapsed);
    // Merges pending records; then, only while time is paused, runs
    // UpdateWithTime(step). The clock and the accumulated time stay untouched.
    void UpdateFixedStep(unsigned int step);

private:
    TData::TInfo* FindLive(unsigned int id) const;
    // Phase 1 of an update. The ordered way answers false when its list
    // cannot be had (no memory) and the scan way then makes the runs left.
    // The ordered ways take the update's target as a wide time.
    bool RebuildTimed(std::uint64_t target);
    [[nodiscard]] bool BuildWheel();
    bool RunTimedByWheel(std::uint64_t target);
    [[nodiscard]] bool CollectDue(std::uint64_t target);
    bool RunTimedInOrder(std::uint64_t target);
    void RunTimedByScan(unsigned int target);
    bool CanStartUpdate(const char* operation) const;

    TData* mData = nullptr;
};

} // namespace qor::vyn::time
