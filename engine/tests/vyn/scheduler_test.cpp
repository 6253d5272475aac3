#include "vyn/time/CScheduler.h"
#include "NoticeRecorder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vyn/Notify.h"
#include "vyn/time/ManualTimeSource.h"
#include "vyn/time/clock.h"

namespace {
namespace scheduler_test {

using qor::vyn::time::CManualTimeSource;
using qor::vyn::time::CScheduler;
using qor::vyn::time::CScopedTimeSource;

using TNotices = qortest::CNoticeRecorder;

using EType = CScheduler::EProcessType;
constexpr EType F = CScheduler::eFixedStep;
constexpr EType V = CScheduler::eVariableStep;
constexpr EType S = CScheduler::eSplitStep;

// One observed call: which process, the step it was given, and the scheduler
// time it saw.
struct TCall {
    std::string name;
    unsigned int step;
    unsigned int time;
    bool operator==(const TCall&) const = default;
};

std::ostream& operator<<(std::ostream& os, const TCall& c) { return os << c.name << "(" << c.step << ")@" << c.time; }

// A process body that records its calls; an optional action runs inside the call.
struct TProcess {
    std::string name;
    std::vector<TCall>* log = nullptr;
    std::function<void(CScheduler&)> action;

    void Run(unsigned int step, CScheduler& scheduler)
    {
        log->push_back({name, step, scheduler.GetLastUpdateTime()});
        if (action) action(scheduler);
    }
    CScheduler::TDelegate Delegate() { return CScheduler::TDelegate(this, &TProcess::Run); }
};

class SchedulerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qor::vyn::time::GetCurrentMili(); // the first reading fixes the clock's start at 0
        ASSERT_TRUE(mScheduler.Init());
    }

    // Connects a recording process; processes live as long as the fixture.
    unsigned int Connect(const std::string& name, EType type, unsigned int period, unsigned int priority)
    {
        mProcesses.push_back(std::make_unique<TProcess>());
        TProcess& p = *mProcesses.back();
        p.name = name;
        p.log = &mLog;
        return mScheduler.Connect(p.Delegate(), type, period, priority);
    }
    TProcess& Process(size_t i) { return *mProcesses[i]; }
    // A process called far more often than expected disconnects itself, so
    // a fault shows as a wrong log rather than as an update that never ends.
    void ConnectBounded(const std::string& name, EType type, unsigned int period, unsigned int priority)
    {
        const unsigned int id = Connect(name, type, period, priority);
        mProcesses.back()->action = [this, id](CScheduler& s) {
            if (mLog.size() > 64) s.Disconnect(id);
        };
    }

    // Merges pending records without running anything (time is not paused).
    void Merge() { mScheduler.UpdateFixedStep(0); }

    // Advances the clock by `ms` and runs one frame.
    void Frame(unsigned int ms)
    {
        mClock.AdvanceMili(ms);
        mScheduler.Update();
    }

    CManualTimeSource mClock;
    CScopedTimeSource mScope{mClock};
    CScheduler mScheduler;
    std::vector<std::unique_ptr<TProcess>> mProcesses;
    std::vector<TCall> mLog;
};

struct TProcessSpec {
    const char* name;
    EType type;
    unsigned int period;
    unsigned int priority;
};

struct TOrderCase {
    const char* what;
    std::vector<TProcessSpec> processes;
    unsigned int elapsed;
    std::vector<TCall> expected;
};

TEST_F(SchedulerTest, RunsProcessesInDueTimeThenPriorityOrder)
{
    const std::vector<TOrderCase> cases = {
        {"fixed-step processes interleave by due time, then the end-of-update runs by priority",
         {{"A", F, 33, 0x5000}, {"B", F, 50, 0x4000}, {"C", V, 0, 0x5000}, {"D", V, 0, 0x1000}, {"E", S, 0, 0x3000}},
         100,
         {{"A", 33, 0},
          {"B", 50, 0},
          {"A", 33, 33},
          {"A", 33, 66},
          {"B", 50, 66},
          {"C", 100, 66},
          {"E", 100, 66},
          {"D", 100, 66}}},
        {"equal due times: higher priority first, whatever the order of connection",
         {{"low", F, 50, 1}, {"high", F, 50, 2}},
         50,
         {{"high", 50, 0}, {"low", 50, 0}}},
        {"equal due time and priority: order of joining, fixed-step before split-step",
         {{"split", S, 50, 7}, {"first", F, 50, 7}, {"second", F, 50, 7}},
         50,
         {{"first", 50, 0}, {"second", 50, 0}, {"split", 50, 0}, {"split", 0, 0}}},
        {"a split-step process is cut at the multiples of its period",
         {{"S40", S, 40, 1}},
         100,
         {{"S40", 40, 0}, {"S40", 40, 40}, {"S40", 20, 40}}},
        {"split-step before variable-step on equal priority in the end-of-update runs",
         {{"var", V, 0, 5}, {"split", S, 0, 5}, {"top", V, 0, 9}},
         16,
         {{"top", 16, 0}, {"split", 16, 0}, {"var", 16, 0}}},
        {"a fixed-step process short of a whole period does not run",
         {{"slow", F, 50, 1}, {"var", V, 0, 1}},
         49,
         {{"var", 49, 0}}},
    };
    for (const TOrderCase& c : cases) {
        SCOPED_TRACE(c.what);
        mScheduler.End();
        ASSERT_TRUE(mScheduler.Init());
        mProcesses.clear();
        mLog.clear();
        for (const TProcessSpec& p : c.processes) Connect(p.name, p.type, p.period, p.priority);
        Merge();
        mScheduler.UpdateWithTime(c.elapsed);
        EXPECT_EQ(mLog, c.expected);
        EXPECT_EQ(mScheduler.GetLastUpdateTime(), c.elapsed);
    }
}

TEST_F(SchedulerTest, WorkedExampleLeavesEachProcessAtItsLastRunTime)
{
    const unsigned int a = Connect("A", F, 33, 0x5000);
    const unsigned int b = Connect("B", F, 50, 0x4000);
    const unsigned int c = Connect("C", V, 0, 0x5000);
    const unsigned int e = Connect("E", S, 0, 0x3000);
    Merge();
    mScheduler.UpdateWithTime(100);
    EXPECT_EQ(mScheduler.GetInfo(a)->mLastRunTime, 99u);
    EXPECT_EQ(mScheduler.GetInfo(b)->mLastRunTime, 100u);
    EXPECT_EQ(mScheduler.GetInfo(c)->mLastRunTime, 100u);
    EXPECT_EQ(mScheduler.GetInfo(e)->mLastRunTime, 100u);
    // The 1 ms that A is short of a period carries over.
    mLog.clear();
    mScheduler.UpdateWithTime(32);
    EXPECT_EQ(mLog.front(), (TCall{"A", 33, 100}));
}

TEST_F(SchedulerTest, FixedStepCarriesTheRestOfAPeriod)
{
    Connect("P", F, 50, 1);
    Merge();
    mScheduler.UpdateWithTime(120);
    EXPECT_EQ(mLog, (std::vector<TCall>{{"P", 50, 0}, {"P", 50, 50}}));
    mLog.clear();
    mScheduler.UpdateWithTime(30); // 20 carried + 30; the scheduler time is never lowered
    EXPECT_EQ(mLog, (std::vector<TCall>{{"P", 50, 120}}));
}

TEST_F(SchedulerTest, FrameOf500MsIsLostAnd499MsRuns)
{
    Connect("P", F, 33, 1);
    Connect("R", V, 0, 1);
    Frame(500);
    EXPECT_TRUE(mLog.empty());
    EXPECT_EQ(mScheduler.GetLastUpdateTime(), 0u);
    Frame(499);
    EXPECT_EQ(mScheduler.GetLastUpdateTime(), 499u);
    EXPECT_EQ(mLog.size(), 15u + 1u); // 15 whole periods of 33, then the render
    EXPECT_EQ(mLog.back(), (TCall{"R", 499, 462}));
}

TEST_F(SchedulerTest, MinimumElapsedGathersFrames)
{
    mScheduler.SetMinElapsed(30);
    Connect("R", V, 0, 1);
    std::vector<unsigned int> steps;
    for (int frame = 0; frame < 4; ++frame) {
        mLog.clear();
        Frame(16);
        for (const TCall& c : mLog) steps.push_back(c.step);
    }
    EXPECT_EQ(steps, (std::vector<unsigned int>{32, 32}));
}

TEST_F(SchedulerTest, ChangesMadeInsideAnUpdate)
{
    // A process that disconnects itself is not called again, though due 9 more times.
    const unsigned int self = Connect("self", F, 10, 3);
    // A process that connects another: the new one waits for the next update.
    Connect("spawner", V, 0, 2);
    Process(1).action = [this](CScheduler&) {
        if (mProcesses.size() == 3) Connect("late", V, 0, 1);
    };
    // A process disconnected by an earlier one in the same update does not run.
    const unsigned int victim = Connect("victim", V, 0, 0);
    Process(0).action = [self, victim](CScheduler& s) {
        s.Disconnect(self);
        s.Disconnect(victim);
    };
    Merge();
    mScheduler.UpdateWithTime(100);
    EXPECT_EQ(mLog, (std::vector<TCall>{{"self", 10, 0}, {"spawner", 100, 0}}));
    EXPECT_EQ(mScheduler.GetInfo(self), nullptr);
    mLog.clear();
    Merge();
    mScheduler.UpdateWithTime(10);
    // "late" joined at scheduler time 0 (the first update had no timed run),
    // so it is given everything since then.
    EXPECT_EQ(mLog, (std::vector<TCall>{{"spawner", 10, 100}, {"late", 110, 100}}));
}

TEST_F(SchedulerTest, UnknownAndRemovedIdsAreIgnored)
{
    const unsigned int pending = Connect("pending", V, 0, 1);
    const unsigned int kept = Connect("kept", V, 0, 1);
    mScheduler.Disconnect(pending); // disconnected before it ever joined its list
    mScheduler.Disconnect(CScheduler::kNoProcess);
    mScheduler.Disconnect(12345);
    mScheduler.Enable(12345, true);
    mScheduler.ChangePeriod(12345, 10);
    mScheduler.ChangePriority(12345, 10);
    EXPECT_FALSE(mScheduler.IsEnabled(pending));
    EXPECT_EQ(mScheduler.GetInfo(pending), nullptr);
    EXPECT_EQ(mScheduler.FindProcess(Process(0).Delegate()), CScheduler::kNoProcess);
    EXPECT_EQ(mScheduler.FindProcess(Process(1).Delegate()), kept);
    Merge();
    mScheduler.UpdateWithTime(5);
    EXPECT_EQ(mLog, (std::vector<TCall>{{"kept", 5, 0}}));
    EXPECT_EQ(Connect("next", V, 0, 1), 2u); // ids are never reused
}

TEST_F(SchedulerTest, PausedTimeRunsOnlyExplicitSteps)
{
    Connect("fixed", F, 33, 2);
    Connect("render", V, 0, 1);
    Frame(16);
    mLog.clear();
    mScheduler.SetTimePaused(true);
    mClock.AdvanceMili(40);
    mScheduler.SetTimePaused(true); // keeps the first reading
    Frame(100);
    EXPECT_EQ(mLog, (std::vector<TCall>{{"render", 0, 16}}));
    mLog.clear();
    mScheduler.UpdateFixedStep(33);
    EXPECT_EQ(mScheduler.GetLastUpdateTime(), 49u);
    EXPECT_EQ(mLog, (std::vector<TCall>{{"fixed", 33, 16}, {"render", 33, 16}}));

    // Resuming counts neither the paused span nor anything before it.
    mScheduler.SetTimePaused(false);
    mLog.clear();
    Frame(10);
    EXPECT_EQ(mLog, (std::vector<TCall>{{"render", 10, 49}}));
    // While time runs, UpdateFixedStep only merges pending records.
    mLog.clear();
    mScheduler.UpdateFixedStep(33);
    EXPECT_TRUE(mLog.empty());
    EXPECT_EQ(mScheduler.GetLastUpdateTime(), 59u);
}

// A frame that read the clock once hands that reading to the scheduler: the
// processes go by it, not by the clock, and it is what the frame's steps
// read back, also while time stands still.
TEST_F(SchedulerTest, AReadingGivenByTheFrameIsTheOneItGoesBy)
{
    Connect("render", V, 0, 1);
    mClock.AdvanceMili(1000); // the clock runs ahead; the frame's reading rules
    mScheduler.Update(20);
    EXPECT_EQ(mScheduler.GetClockReading(), 20u);
    EXPECT_EQ(mLog, (std::vector<TCall>{{"render", 20, 0}}));
    mLog.clear();
    mScheduler.SetTimePaused(true);
    mScheduler.Update(70);
    EXPECT_EQ(mScheduler.GetClockReading(), 70u) << "paused time still has the frame's reading";
    EXPECT_EQ(mLog, (std::vector<TCall>{{"render", 0, 20}}));
}

TEST_F(SchedulerTest, ConnectAndEnableStartOnAMultipleOfThePeriod)
{
    Merge();
    mScheduler.UpdateWithTime(1234);
    const unsigned int id = Connect("P", F, 50, 1);
    EXPECT_EQ(mScheduler.GetInfo(id)->mLastRunTime, 1200u);
    Merge();
    mScheduler.UpdateWithTime(16); // 1250 reached
    EXPECT_EQ(mLog, (std::vector<TCall>{{"P", 50, 1234}}));

    mScheduler.Enable(id, false);
    EXPECT_FALSE(mScheduler.IsEnabled(id));
    mLog.clear();
    mScheduler.UpdateWithTime(200); // to 1450: nothing runs while disabled
    EXPECT_TRUE(mLog.empty());
    mScheduler.Enable(id, true);
    EXPECT_EQ(mScheduler.GetInfo(id)->mLastRunTime, 1450u);
    mScheduler.ChangePeriod(id, 100);
    mScheduler.UpdateWithTime(99);
    EXPECT_TRUE(mLog.empty());
    mScheduler.UpdateWithTime(1);
    EXPECT_EQ(mLog, (std::vector<TCall>{{"P", 100, 1549}}));
}

TEST_F(SchedulerTest, ChangePriorityKeepsThePositionButMergesByTheNewValue)
{
    const unsigned int first = Connect("first", V, 0, 10);
    Connect("second", V, 0, 5);
    Connect("split", S, 0, 7);
    Merge();
    mScheduler.ChangePriority(first, 1); // stays first in its list
    mScheduler.UpdateWithTime(1);
    // The split-step record (7) now outranks "first" (1), which still leads its list.
    EXPECT_EQ(mLog, (std::vector<TCall>{{"split", 1, 0}, {"first", 1, 0}, {"second", 1, 0}}));
    EXPECT_EQ(mScheduler.GetInfo(first)->mPriority, 1u);
}

TEST_F(SchedulerTest, RefusesProcessesThatCouldNeverRunSoundly)
{
    TNotices notices;
    TProcess p{"p", &mLog, {}};
    EXPECT_EQ(mScheduler.Connect(p.Delegate(), F, 0, 1), CScheduler::kNoProcess);
    EXPECT_EQ(mScheduler.Connect(p.Delegate(), static_cast<EType>(3), 10, 1), CScheduler::kNoProcess);
    EXPECT_EQ(mScheduler.Connect(CScheduler::TDelegate(), V, 0, 1), CScheduler::kNoProcess);
    EXPECT_EQ(notices.sCount, 3);

    const unsigned int id = mScheduler.Connect(p.Delegate(), F, 10, 1);
    EXPECT_EQ(id, 0u); // refused connections took no id
    mScheduler.ChangePeriod(id, 0);
    EXPECT_EQ(notices.sCount, 4);
    EXPECT_EQ(mScheduler.GetInfo(id)->mPeriod, 10u);
    // A split-step process may have period 0: it runs once per update.
    EXPECT_NE(mScheduler.Connect(p.Delegate(), S, 0, 1), CScheduler::kNoProcess);
    Merge();
    mScheduler.UpdateWithTime(20); // and the frame ends
    EXPECT_EQ(mLog.size(), 3u);
}

TEST_F(SchedulerTest, FrameEntryPointsAreRefusedFromInsideAProcess)
{
    TNotices notices;
    Connect("nested", V, 0, 1);
    Process(0).action = [](CScheduler& s) {
        s.Update();
        s.UpdateWithTime(1000);
        s.UpdateFixedStep(5);
        s.End();
    };
    Frame(10);
    EXPECT_EQ(mLog.size(), 1u);
    EXPECT_EQ(notices.sCount, 4);
    EXPECT_EQ(mScheduler.GetLastUpdateTime(), 10u);
    EXPECT_TRUE(mScheduler.IsInitialized());
}

TEST_F(SchedulerTest, KeepsRunningWhenItsTimeWraps)
{
    Merge();
    mScheduler.UpdateWithTime(0xFFFFFFF0u);
    Connect("fixed", F, 10, 2);
    Connect("split", S, 8, 1);
    Merge();
    mScheduler.UpdateWithTime(30); // to 14, past the wrap
    std::vector<TCall> fixedRuns;
    for (const TCall& c : mLog) {
        if (c.name == "fixed") fixedRuns.push_back(c);
    }
    EXPECT_EQ(fixedRuns,
              (std::vector<TCall>{{"fixed", 10, 0xFFFFFFF0u}, {"fixed", 10, 0xFFFFFFFAu}, {"fixed", 10, 4}}));
    unsigned int splitTotal = 0;
    for (const TCall& c : mLog) {
        if (c.name == "split") splitTotal += c.step;
    }
    EXPECT_EQ(splitTotal, 30u); // a split-step process receives all the elapsed time
    EXPECT_EQ(mScheduler.GetLastUpdateTime(), 14u);
}

// A split-step process connected from inside the update that wraps starts
// from a time before the wrap; joining in the next update, its end-of-update
// run moves it past the wrap, and its next timed run is the next multiple of
// its period from there (not the one counted from before the wrap).
TEST_F(SchedulerTest, ASplitStepProcessJoiningAcrossTheWrapKeepsToItsMultiples)
{
    Merge();
    mScheduler.UpdateWithTime(0xFFFFFFF0u);
    Connect("joiner", F, 10, 2);
    Process(0).action = [this](CScheduler&) {
        if (mProcesses.size() == 1) Connect("late", S, 1000, 1); // last run 0xFFFFFED8 (a multiple of 1000)
    };
    Merge();
    mScheduler.UpdateWithTime(30); // to 14, past the wrap
    Merge();
    mLog.clear();
    mScheduler.UpdateWithTime(20);   // to 34: "late" only at the end, given 296 + 34
    mScheduler.UpdateWithTime(1000); // to 1034: timed up to 1000, then the rest
    std::vector<unsigned int> late;
    for (const TCall& c : mLog) {
        if (c.name == "late") late.push_back(c.step);
    }
    EXPECT_EQ(late, (std::vector<unsigned int>{330, 966, 34}));
}

// Times compare as the unsigned numbers they are: a period past 2^31 is not
// a due time in the past.
TEST_F(SchedulerTest, LongPeriodsWaitTheirWholePeriod)
{
    const unsigned int periods[] = {0x7FFFFFFFu, 0x80000000u, 0x80000001u, 3000000000u, 0xFFFFFFFEu, 0xFFFFFFFFu};
    for (const unsigned int period : periods) {
        SCOPED_TRACE("period " + std::to_string(period));
        mScheduler.End();
        ASSERT_TRUE(mScheduler.Init());
        mProcesses.clear();
        mLog.clear();
        ConnectBounded("fixed", F, period, 2);
        ConnectBounded("split", S, period, 1);
        Merge();
        mScheduler.UpdateWithTime(16);
        EXPECT_EQ(mLog, (std::vector<TCall>{{"split", 16, 0}}));
        mLog.clear();
        mScheduler.UpdateWithTime(period - 17);
        EXPECT_EQ(mLog, (std::vector<TCall>{{"split", period - 17, 16}}));
        mLog.clear();
        mScheduler.UpdateWithTime(1);
        const unsigned int at = period - 1; // the scheduler time is never lowered to a run's start
        EXPECT_EQ(mLog, (std::vector<TCall>{{"fixed", period, at}, {"split", 1, at}, {"split", 0, at}}));
    }
}

TEST_F(SchedulerTest, DueTimesPast2To32AndEndOfUpdateStepsPast2To31)
{
    Merge();
    mScheduler.UpdateWithTime(3100000000u);
    // Last run 3e9, next due 6e9: past what 32 bits hold, so not due until the time wraps.
    ConnectBounded("fixed", F, 3000000000u, 1);
    ConnectBounded("render", V, 0, 1);
    Merge();
    mScheduler.UpdateWithTime(16);
    EXPECT_EQ(mLog, (std::vector<TCall>{{"render", 16, 3100000000u}}));
    mLog.clear();
    // An end-of-update run is given all the time since its last run.
    mScheduler.UpdateWithTime(0x80000010u);
    EXPECT_EQ(mLog, (std::vector<TCall>{{"render", 0x80000010u, 3100000016u}}));
}

TEST(Scheduler, WithoutStateEverythingIsANoOp)
{
    CScheduler scheduler;
    TNotices notices;
    std::vector<TCall> log;
    TProcess p{"p", &log, {}};
    EXPECT_EQ(scheduler.Connect(p.Delegate(), CScheduler::eVariableStep, 0, 1), CScheduler::kNoProcess);
    scheduler.Update();
    scheduler.UpdateWithTime(10);
    scheduler.End();
    EXPECT_EQ(scheduler.GetLastUpdateTime(), 0u);
    EXPECT_FALSE(scheduler.IsTimePaused());
    EXPECT_EQ(scheduler.FindProcess(p.Delegate()), CScheduler::kNoProcess);
    EXPECT_TRUE(log.empty());
}

} // namespace scheduler_test
} // namespace
