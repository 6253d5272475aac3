// Time-outs on the driven clock: the polled value (duration and checks
// needed), and the time-out tasks (slots, the firing rule, cancelling, a
// start from inside a firing delegate).
#include "vyn/net/msg/vynNetTimeOut.h"

#include <gtest/gtest.h>

#include <vector>

#include "NetTestLoop.h"
#include "NoticeRecorder.h"
#include "vyn/net/msg/vynNetTimeOutTask.h"

using qor::vynNetInt64;
using qor::vynNetTimeOut;

namespace {

using PolledTimeOut = qortest::CNetTestLoop;

TEST_F(PolledTimeOut, NeedsMoreThanItsDurationAndEnoughChecks)
{
    vynNetTimeOut t;
    t.Set(1000, 20);
    for (int i = 0; i < 20; ++i) {
        EXPECT_FALSE(t.IsReached()) << "check " << i;
        // Adds 0 and 1 ms in turn, so the time stays far below 1000 ms while the checks add up to
        // 20.
        mClock.AdvanceMili(i % 2); // ten milliseconds over the twenty checks
    }
    // 10 + 991 = 1001 ms, the first millisecond beyond the duration.
    mClock.AdvanceMili(991);
    EXPECT_EQ(t.GetTime(), 1001);
    EXPECT_TRUE(t.IsReached()) << "the 20 earlier checks were not counted";

    t.Reset();
    EXPECT_EQ(t.GetChecks(), 0);
    EXPECT_FALSE(t.IsReached());

    // Elapsed time must exceed the duration.
    t.Set(0, 1);
    // No time has passed, and 0 is not more than 0, so even a zero duration needs the clock to
    // move once.
    EXPECT_FALSE(t.IsReached()) << "reached within the same millisecond";
    mClock.AdvanceMili(1);
    EXPECT_TRUE(t.IsReached());

    // Checks alone never reach it.
    t.Set(50, 0);
    // The clock stands still in this loop: needing no checks does not lift the demand for elapsed
    // time.
    for (int i = 0; i < 100; ++i) EXPECT_FALSE(t.IsReached());
}

// DueAt gives no time while checks are still owed, because the moment then depends on how often
// the value is polled and not on the clock alone.
TEST_F(PolledTimeOut, ItsDueTimeIsKnownOnceEveryCheckWasCounted)
{
    vynNetTimeOut t;
    t.Set(1000, 3);
    const std::int32_t start = qor::vynNetClockMili();
    std::int32_t at = 0;
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(t.DueAt(&at)) << "due before check " << i + 1;
        EXPECT_FALSE(t.IsReached());
    }
    ASSERT_TRUE(t.DueAt(&at));
    // The extra millisecond comes from the rule that elapsed time must exceed the duration: at
    // start + 1000 the time-out is not reached, at start + 1001 it is.
    EXPECT_EQ(at, start + 1001);
    mClock.AdvanceMili(1000);
    EXPECT_FALSE(t.IsReachedAt(at - 1));
    EXPECT_FALSE(t.IsReached()) << "reached before its due time";
    mClock.AdvanceMili(1);
    EXPECT_TRUE(t.IsReached()) << "not reached at its due time";
    EXPECT_TRUE(t.IsReachedAt(at));
    t.Reset();
    EXPECT_FALSE(t.DueAt(&at)) << "a restart forgot the checks it needs";
}

// Runs the time-out tasks on the driven frames. The slots are shared state outside the fixture, so
// they are set up afresh before each test and again after it.
class TimeOutTasks : public qortest::CNetTestLoop {
public:
    void SetUp() override
    {
        qortest::CNetTestLoop::SetUp();
        ASSERT_TRUE(qor::InitTimeOutTaskState());
    }
    void TearDown() override
    {
        qortest::CNetTestLoop::TearDown();
        (void)qor::InitTimeOutTaskState();
    }
    // With startFromDelegate set, this asks for a new time-out while the old one is still firing.
    // The id it gets, valid or not, is kept in started.
    void Fired(vynNetInt64 id)
    {
        fired.push_back(id);
        if (startFromDelegate) started.push_back(qor::vynNetTimeOut_Start(Delegate(), 0));
    }
    qor::TTimeOutDelegate Delegate() { return qor::TTimeOutDelegate(this, &TimeOutTasks::Fired); }

    std::vector<vynNetInt64> fired, started;
    bool startFromDelegate = false;
};

TEST_F(TimeOutTasks, FireOnceOnTheir122ndUpdateAtTheEarliest)
{
    const vynNetInt64 zero = qor::vynNetTimeOut_Start(Delegate(), 0);
    ASSERT_NE(zero, qor::vynNetTimeOutIdInvalid);
    // 121 frames of 16 ms are 1936 ms, long past a duration of zero, so only the count of updates
    // still holds it back.
    Frames(121);
    EXPECT_TRUE(fired.empty()) << "fired before its 122nd update";
    Frame();
    ASSERT_EQ(fired, (std::vector<vynNetInt64>{zero}));
    Frames(5);
    EXPECT_EQ(fired.size(), 1u);
    EXPECT_EQ(qor::vynNetTimeOut_BusyCount(), 0);

    // A long one waits for its time, not for the count.
    fired.clear();
    const vynNetInt64 slow = qor::vynNetTimeOut_Start(Delegate(), 5000);
    Frames(300); // 4800 ms
    EXPECT_TRUE(fired.empty());
    // 312 frames make 4992 ms and 313 make 5008, so the last of these 13 frames is the first one
    // past 5000 ms.
    Frames(13);
    EXPECT_EQ(fired, (std::vector<vynNetInt64>{slow}));
}

TEST_F(TimeOutTasks, TenSlotsAndTheEleventhStartIsRefusedWithANotice)
{
    qortest::CNoticeRecorder notices;
    std::vector<vynNetInt64> ids;
    for (int i = 0; i < qor::MAX_TIMEOUT_TASKS; ++i) ids.push_back(qor::vynNetTimeOut_Start(Delegate(), 0));
    for (std::size_t i = 1; i < ids.size(); ++i) EXPECT_NE(ids[i], ids[i - 1]);
    EXPECT_EQ(qor::vynNetTimeOut_Start(Delegate(), 0), qor::vynNetTimeOutIdInvalid);
    ASSERT_EQ(notices.sCount, 1);
    EXPECT_NE(notices.sMessage.find("MAX_TIMEOUT_TASKS"), std::string::npos);

    Frames(122);
    // All ten fire in the same frame and give their slots back, so the start that was refused
    // above now succeeds.
    EXPECT_EQ(fired.size(), 10u);
    EXPECT_NE(qor::vynNetTimeOut_Start(Delegate(), 0), qor::vynNetTimeOutIdInvalid);
}

TEST_F(TimeOutTasks, ACancelledTimeOutNeverFiresAndItsSlotFreesOnTheNextUpdate)
{
    const vynNetInt64 a = qor::vynNetTimeOut_Start(Delegate(), 0);
    const vynNetInt64 b = qor::vynNetTimeOut_Start(Delegate(), 0);
    qor::vynNetTimeOut_Cancel(a);
    // Cancelling does not free the slot at once. It stays busy until the task's next update, which
    // is the frame that follows.
    EXPECT_EQ(qor::vynNetTimeOut_BusyCount(), 2);
    Frame();
    EXPECT_EQ(qor::vynNetTimeOut_BusyCount(), 1);

    // Cancelled in the frame it would fire, before its update.
    Frames(120);
    // b has had 1 + 120 = 121 updates, so the next frame would be its 122nd and would fire it. A
    // cancel this late must still win.
    qor::vynNetTimeOut_Cancel(b);
    Frame();
    EXPECT_TRUE(fired.empty());
    EXPECT_EQ(qor::vynNetTimeOut_BusyCount(), 0);

    // The invalid id and unknown ids change nothing.
    const vynNetInt64 c = qor::vynNetTimeOut_Start(Delegate(), 0);
    qor::vynNetTimeOut_Cancel(qor::vynNetTimeOutIdInvalid);
    qor::vynNetTimeOut_Cancel(vynNetInt64(12345));
    Frames(122);
    EXPECT_EQ(fired, (std::vector<vynNetInt64>{c}));
}

TEST_F(TimeOutTasks, AStartFromAFiringDelegateCannotTakeTheFiringSlot)
{
    // Nine time-outs of 100000 ms stay busy throughout, as 122 frames take only 1952 ms. The tenth
    // slot belongs to the one that fires.
    for (int i = 0; i < qor::MAX_TIMEOUT_TASKS - 1; ++i) (void)qor::vynNetTimeOut_Start(Delegate(), 100000);
    const vynNetInt64 firing = qor::vynNetTimeOut_Start(Delegate(), 0);
    startFromDelegate = true;
    qortest::CNoticeRecorder notices;
    Frames(122);
    ASSERT_EQ(fired, (std::vector<vynNetInt64>{firing}));
    // The slot is still taken while its delegate runs, so the start made inside finds all ten
    // busy. It is freed afterwards, which leaves the nine long ones.
    EXPECT_EQ(started, (std::vector<vynNetInt64>{qor::vynNetTimeOutIdInvalid}));
    EXPECT_EQ(qor::vynNetTimeOut_BusyCount(), 9);
}

TEST_F(TimeOutTasks, AStartFromAFiringDelegateTakesAnotherFreeSlot)
{
    const vynNetInt64 first = qor::vynNetTimeOut_Start(Delegate(), 0);
    startFromDelegate = true;
    Frames(122);
    ASSERT_EQ(fired, (std::vector<vynNetInt64>{first}));
    ASSERT_EQ(started.size(), 1u);
    EXPECT_NE(started[0], qor::vynNetTimeOutIdInvalid);
    // The fired task's slot is free again and the one busy slot is the new time-out's. It needs
    // 122 updates of its own, so fired still has a single entry.
    EXPECT_EQ(qor::vynNetTimeOut_BusyCount(), 1);
}

// Uses plain TEST, without the fixture that sets up the loop. The refused start must give back any
// slot it took, or repeated failures would use up all ten.
TEST(TimeOutTasksAlone, WithoutATaskQueueNothingStartsAndNoSlotIsLost)
{
    ASSERT_TRUE(qor::InitTimeOutTaskState());
    EXPECT_EQ(qor::vynNetTimeOut_Start({}, 0), qor::vynNetTimeOutIdInvalid);
    EXPECT_EQ(qor::vynNetTimeOut_BusyCount(), 0);
}

} // namespace
