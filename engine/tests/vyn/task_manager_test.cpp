// The task-queue manager: budget sharing, priority order, default queues.
#include "vyn/time/CQueueManager.h"
#include "NoticeRecorder.h"
#include "NullGuiDebugObj.h"
#include "queue_manager_load.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "numeric/vector.h"
#include "vyn/GuiDebug.h"
#include "vyn/Notify.h"
#include "vyn/time/ManualTimeSource.h"
#include "vyn/time/clock.h"

using qor::vynQueueManager;
using qor::vynTask;
using qor::vynTaskQueue;
using qor::dtl::any_ptr;
using qor::vyn::CQueueManager;
using qor::vyn::time::CManualTimeSource;
using qor::vyn::time::CScopedTimeSource;
using Name = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;
using EState = vynTask::EState;
using Log = std::vector<std::string>;

namespace {

using TNotices = qortest::CNoticeRecorder;

constexpr auto High = vynQueueManager::eHigh;
constexpr auto Normal = vynQueueManager::eNormal;
constexpr auto Idle = vynQueueManager::eIdle;
constexpr auto Sync = vynTaskQueue::eSynchronous;
constexpr auto Async = vynTaskQueue::eAsynchronous;

// A task body: logs "<name><step>", runs an optional action, and returns the
// state its script gives for that step (the last entry repeats).
struct TBody {
    std::string name;
    Log* log;
    std::vector<EState> script{vynTask::eRunning};
    std::function<void(int)> action;

    EState Step(int step, vynTask, any_ptr&)
    {
        log->push_back(name + std::to_string(step));
        if (action) action(step);
        return script[static_cast<size_t>(step) < script.size() ? static_cast<size_t>(step) : script.size() - 1];
    }
    vynTask::TDelegate Delegate() { return vynTask::TDelegate(this, &TBody::Step); }
};

class QueueManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qor::vyn::time::GetCurrentMili(); // the clock starts at 0
        ASSERT_TRUE(mManager.Init(1));
    }
    void TearDown() override { vynQueueManager::SetDefault(vynQueueManager()); }

    TBody& Body(const std::string& name, std::vector<EState> script = {vynTask::eRunning})
    {
        mBodies.push_back(std::make_unique<TBody>(TBody{name, &mLog, std::move(script), {}}));
        return *mBodies.back();
    }
    // A body whose every step takes `ms` of clock time and logs the clock
    // reading at its start as "<name>@<ms>".
    TBody& TimedBody(const std::string& name, unsigned int ms = 1)
    {
        TBody& body = Body(name);
        body.log = &mScratch;
        body.action = [this, name, ms](int) {
            mLog.push_back(name + "@" + std::to_string(qor::vyn::time::GetCurrentMili()));
            mClock.AdvanceMili(ms);
        };
        return body;
    }
    vynTask Add(vynTaskQueue queue, TBody& body)
    {
        return queue.AddTask(body.Delegate(), any_ptr(), Name(body.name.c_str()));
    }
    vynTaskQueue Default(vynQueueManager::EPriority p) { return mManager.Get()->GetDefaultQueue(p); }
    void Frame(unsigned int ms)
    {
        mClock.AdvanceMili(ms);
        mManager.Update();
    }
    Log TakeLog() { return std::exchange(mLog, {}); }
    size_t QueueCount(vynQueueManager::EPriority p) { return mManager.Get()->GetPriorityInfo(p).mQueues.size(); }

    CManualTimeSource mClock;
    CScopedTimeSource mScope{mClock};
    std::vector<std::unique_ptr<TBody>> mBodies; // outlive the manager's tasks
    vynQueueManager mManager;
    Log mLog;
    Log mScratch;
};

TEST_F(QueueManagerTest, InitMakesOneAsynchronousDefaultQueuePerPriority)
{
    for (auto p : {High, Normal, Idle}) {
        EXPECT_EQ(QueueCount(p), 1u);
        vynTaskQueue queue = Default(p);
        ASSERT_TRUE(queue.IsOk());
        EXPECT_STREQ(queue.GetName().c_str(), "Default Queue");
        EXPECT_EQ(queue.Get()->GetType(), Async);
        EXPECT_EQ(queue.GetState(), vynTask::eFinished);
    }
    // Initialising again sets the budget and keeps the default queues.
    EXPECT_TRUE(mManager.Init(5));
    EXPECT_EQ(mManager.Get()->GetBudget(), 5);
    EXPECT_EQ(QueueCount(Normal), 1u);

    vynQueueManager none;
    EXPECT_FALSE(none.Init(0));
    EXPECT_FALSE(none.IsOk());
    EXPECT_FALSE(none.AddQueue(Name("q"), Async, High).IsOk());
    none.Update();
}

TEST_F(QueueManagerTest, SpentFrameUpdatesEveryRunningQueueOnceInPriorityOrder)
{
    vynTaskQueue idleSync = mManager.AddQueue(Name("idle"), Sync, Idle);
    vynTaskQueue normal = mManager.AddQueue(Name("normal"), Async, Normal);
    vynTaskQueue high = mManager.AddQueue(Name("high"), Async, High);
    mManager.AddQueue(Name("empty"), Async, High);
    Add(idleSync, Body("i1-"));
    Add(idleSync, Body("i2-"));
    Add(normal, Body("n1-"));
    Add(normal, Body("n2-"));
    Add(high, Body("h-"));
    Add(Default(High), Body("hd-"));
    Add(Default(Idle), Body("id-"));
    for (int frame = 0; frame < 2; ++frame) {
        Frame(16); // far beyond the 1 ms budget: single-step mode
        const std::string s = std::to_string(frame);
        EXPECT_EQ(TakeLog(), (Log{"hd-" + s, "h-" + s, "n1-" + s, "n2-" + s, "id-" + s, "i1-" + s}));
    }
}

TEST_F(QueueManagerTest, BudgetIsSharedOutByWeight)
{
    ASSERT_TRUE(mManager.Init(30));
    Add(Default(High), TimedBody("H")); // each step takes 1 ms
    Add(Default(Normal), TimedBody("N"));
    Add(Default(Idle), TimedBody("I"));
    Frame(10); // E = 10: High until 10 + 20 * 0.5 = 20, Normal until 20 + 10 * 0.6 = 26, Idle until 30
    std::map<char, int> steps;
    for (const std::string& entry : TakeLog()) ++steps[entry[0]];
    EXPECT_EQ(steps['H'], 10);
    EXPECT_EQ(steps['N'], 6);
    EXPECT_EQ(steps['I'], 4);
    EXPECT_EQ(qor::vyn::time::GetCurrentMili(), 30);
}

TEST_F(QueueManagerTest, PriorityTimeIsSplitBetweenItsRunningQueues)
{
    ASSERT_TRUE(mManager.Init(20));
    Add(mManager.AddQueue(Name("q1"), Async, High), TimedBody("q1"));
    Add(mManager.AddQueue(Name("q2"), Async, High), TimedBody("q2"));
    Frame(4); // High's deadline: 4 + 16 * 0.5 = 12; two queues share the 8 ms
    const Log log = TakeLog();
    ASSERT_GE(log.size(), 8u);
    EXPECT_EQ(Log(log.begin(), log.begin() + 8),
              (Log{"q1@4", "q1@5", "q1@6", "q1@7", "q2@8", "q2@9", "q2@10", "q2@11"}));
    // Later passes go on sharing what is left, and the frame ends at the budget.
    EXPECT_LE(qor::vyn::time::GetCurrentMili(), 20);
}

TEST_F(QueueManagerTest, IdleFrameRestartsTheTimerAndAPausedOneDoesNot)
{
    ASSERT_TRUE(mManager.Init(30));
    Frame(100); // no work: only the timer restarts
    Add(Default(High), TimedBody("H"));
    Frame(10);
    // E = 10, below the budget: High fills its shares pass after pass,
    // 10 + 5 + 2 + 1 + 1 steps, until no share is left.
    EXPECT_EQ(TakeLog().size(), 19u);

    mManager.SetPaused(true);
    Frame(40);
    EXPECT_TRUE(mLog.empty());
    mManager.SetPaused(false);
    mManager.Update(); // the paused frame left the timer alone: E = 40, one step
    EXPECT_EQ(TakeLog().size(), 1u);
}

TEST_F(QueueManagerTest, APollingQueueTakesOneStepAFrameAndLeavesTheBudgetToTheOthers)
{
    ASSERT_TRUE(mManager.Init(30));
    vynTask work = Add(Default(High), TimedBody("W")); // each step takes 1 ms
    vynTask poll = Add(Default(Normal), Body("p"));
    poll.SetPolling(true);
    EXPECT_TRUE(poll.IsPolling());
    // E = 10: High fills its shares pass after pass (10 + 5 + 2 + 1 + 1
    // steps, as it does alone); the polling queue takes one step.
    Frame(10);
    std::map<char, int> steps;
    for (const std::string& entry : TakeLog()) ++steps[entry[0]];
    EXPECT_EQ(steps['p'], 1);
    EXPECT_EQ(steps['W'], 19);

    // With polling tasks alone a frame with time left ends after their
    // step instead of waiting for the clock (which does not move here).
    ASSERT_TRUE(Default(High).RemoveTask(work));
    Frame(10);
    EXPECT_EQ(TakeLog(), (Log{"p1"}));
    // Over budget every task gets its one step, polling or not.
    Frame(40);
    EXPECT_EQ(TakeLog(), (Log{"p2"}));
}

TEST_F(QueueManagerTest, EveryPollingQueueStepsInEveryFrameWhateverItsPrioritysShare)
{
    // A 1 ms budget gives High and Normal a share that rounds down to
    // nothing: the turn ends after one queue, and the rest must still poll.
    std::vector<vynTaskQueue> queues;
    for (auto p : {High, Normal, Normal, Normal, Normal, Idle, Idle}) {
        queues.push_back(mManager.AddQueue(Name("poll"), Async, p));
        const std::string name(1, static_cast<char>('a' + queues.size() - 1));
        Add(queues.back(), Body(name)).SetPolling(true);
    }
    for (unsigned int ms : {0u, 0u, 1u, 5u}) {
        Frame(ms);
        std::map<char, int> steps;
        for (const std::string& entry : TakeLog()) ++steps[entry[0]];
        EXPECT_EQ(steps.size(), queues.size()) << "frame of " << ms << " ms";
        for (const auto& [name, count] : steps) EXPECT_EQ(count, 1) << name << " in a frame of " << ms << " ms";
    }
}

TEST_F(QueueManagerTest, DefaultQueueOperations)
{
    TNotices notices;
    TBody& body = Body("t");
    EXPECT_FALSE(vynQueueManager::DefaultAsyncQueueAddTask(High, body.Delegate(), any_ptr(), Name("t")).IsOk());
    EXPECT_FALSE(vynQueueManager::DefaultAsyncQueueRemoveTask(vynTask()));

    vynQueueManager::SetDefault(mManager);
    EXPECT_EQ(vynQueueManager::GetDefault(), mManager);
    vynTask task = vynQueueManager::DefaultAsyncQueueAddTask(Idle, body.Delegate(), any_ptr(), Name("t"));
    ASSERT_TRUE(task.IsOk());
    EXPECT_EQ(task.GetTaskQueue(), Default(Idle));
    Frame(16);
    EXPECT_EQ(TakeLog(), (Log{"t0"}));
    EXPECT_TRUE(vynQueueManager::DefaultAsyncQueueRemoveTask(task)); // after High and Normal said no
    EXPECT_EQ(task.GetState(), vynTask::eFinished);
    EXPECT_FALSE(vynQueueManager::DefaultAsyncQueueRemoveTask(task));
    Frame(16);
    EXPECT_TRUE(mLog.empty());

    EXPECT_EQ(notices.sCount, 0);
    const auto bad = static_cast<vynQueueManager::EPriority>(3);
    EXPECT_FALSE(vynQueueManager::DefaultAsyncQueueAddTask(bad, body.Delegate(), any_ptr(), Name("t")).IsOk());
    EXPECT_FALSE(mManager.AddQueue(Name("q"), Async, bad).IsOk());
    EXPECT_EQ(notices.sCount, 2);

    vynQueueManager::SetDefault(vynQueueManager());
    EXPECT_FALSE(vynQueueManager::GetDefault().IsOk());
}

TEST_F(QueueManagerTest, DefaultQueueTaskIsRemovedAfterTheDefaultManagerIsLetGo)
{
    // An owner that ends after the default handle was cleared (or set to
    // another manager) must still take its task out: otherwise the manager
    // that holds the queue keeps calling into the destroyed owner.
    TBody& body = Body("t");
    for (const bool replace : {false, true}) {
        vynQueueManager::SetDefault(mManager);
        vynTask task = vynQueueManager::DefaultAsyncQueueAddTask(Normal, body.Delegate(), any_ptr(), Name("t"));
        ASSERT_TRUE(task.IsOk());
        vynQueueManager other;
        if (replace) ASSERT_TRUE(other.Init(16));
        vynQueueManager::SetDefault(other);
        EXPECT_TRUE(vynQueueManager::DefaultAsyncQueueRemoveTask(task)) << "replaced: " << replace;
        EXPECT_EQ(task.GetState(), vynTask::eFinished);
        Frame(16);
        EXPECT_TRUE(TakeLog().empty()) << "replaced: " << replace;
    }
    vynQueueManager::SetDefault(vynQueueManager());
}

TEST_F(QueueManagerTest, FailingTaskDoesNotStopItsSharedDefaultQueue)
{
    TNotices notices;
    vynQueueManager::SetDefault(mManager);
    auto add = [](TBody& b) {
        return vynQueueManager::DefaultAsyncQueueAddTask(Normal, b.Delegate(), any_ptr(), Name(b.name.c_str()));
    };
    vynTask sockets = add(Body("sockets-"));
    vynTask bad = add(Body("bad-", {vynTask::eRunning, vynTask::eError}));
    vynTask timeouts = add(Body("timeouts-"));
    for (int frame = 0; frame < 3; ++frame) Frame(16);
    EXPECT_EQ(TakeLog(),
              (Log{"sockets-0", "bad-0", "timeouts-0", "sockets-1", "bad-1", "timeouts-1", "sockets-2", "timeouts-2"}));
    EXPECT_EQ(notices.sCount, 1);
    EXPECT_EQ(bad.GetState(), vynTask::eError);
    EXPECT_EQ(Default(Normal).GetState(), vynTask::eRunning);
    EXPECT_TRUE(vynQueueManager::DefaultAsyncQueueRemoveTask(sockets));
    EXPECT_FALSE(vynQueueManager::DefaultAsyncQueueRemoveTask(bad)); // already gone
}

TEST_F(QueueManagerTest, SpentFrameCountsEachPriorityAfreshBeforeItsTurn)
{
    // A step that sets queues running: those of a later priority take part in
    // the same frame, those whose turn has passed (an earlier priority, or an
    // earlier place in the same one) in the next, in their usual order.
    vynTaskQueue high = mManager.AddQueue(Name("high"), Async, High);
    vynTaskQueue before = mManager.AddQueue(Name("before"), Async, Normal);
    vynTaskQueue normal = mManager.AddQueue(Name("normal"), Async, Normal);
    vynTaskQueue idle = mManager.AddQueue(Name("idle"), Async, Idle);
    TBody& body = Body("n-");
    body.action = [&](int step) {
        if (step != 0) return;
        Add(high, Body("h-"));
        Add(before, Body("b-"));
        Add(idle, Body("i-"));
    };
    Add(normal, body);
    Frame(16);
    EXPECT_EQ(TakeLog(), (Log{"n-0", "i-0"}));
    Frame(16);
    EXPECT_EQ(TakeLog(), (Log{"h-0", "b-0", "n-1", "i-1"}));
    for (auto p : {High, Normal, Idle})
        EXPECT_EQ(mManager.Get()->GetPriorityInfo(p).mRunningCount, p == Normal ? 2 : 1);
}

TEST_F(QueueManagerTest, StepsMayAddAndRemoveQueues)
{
    vynTaskQueue doomed = mManager.AddQueue(Name("doomed"), Async, High);
    qor::vyn::CTaskQueue* raw = doomed.Get();
    vynTaskQueue later;
    TBody& late = Body("late-");
    TBody& body = Body("doomed-");
    body.action = [&](int step) {
        if (step != 0) return;
        EXPECT_TRUE(mManager.Get()->RemoveQueue(raw));
        later = mManager.AddQueue(Name("later"), Async, Normal);
        Add(later, late);
    };
    Add(doomed, body);
    doomed = vynTaskQueue(); // only the manager holds it now
    Frame(16);
    // The removed queue's update ends safely (the manager held it for the
    // call); the new queue runs in the same frame.
    EXPECT_EQ(TakeLog(), (Log{"doomed-0", "late-0"}));
    Frame(16);
    EXPECT_EQ(TakeLog(), (Log{"late-1"}));
    EXPECT_FALSE(mManager.RemoveQueue(vynTaskQueue()));
    EXPECT_EQ(QueueCount(High), 1u);
}

// The counts each frame leaves, and the steps it takes, while steps of one
// priority start queues of the others and code between frames adds work.
TEST_F(QueueManagerTest, CountsFollowStepsOfEveryPriorityAndWorkAddedBetweenFrames)
{
    vynTaskQueue ordered = mManager.AddQueue(Name("ordered"), Sync, Idle);
    TBody& starter = Body("s-", {vynTask::eRunning, vynTask::eFinished});
    starter.action = [&](int step) {
        if (step == 0) Add(Default(High), Body("h-", {vynTask::eFinished}));
        if (step == 1) Add(ordered, Body("o-", {vynTask::eRunning, vynTask::ePaused}));
    };
    Add(Default(Normal), starter);
    std::vector<std::string> seen;
    for (int frame = 0; frame < 5; ++frame) {
        if (frame == 3) {
            EXPECT_FALSE(mManager.Get()->WorkToDo());
            Add(Default(Idle), Body("i-", {vynTask::eRunning, vynTask::eFinished}));
            EXPECT_TRUE(mManager.Get()->WorkToDo()) << "work added between frames";
        }
        Frame(frame == 1 ? 0 : 16);
        std::string counts;
        for (auto p : {High, Normal, Idle}) {
            const CQueueManager::TInfoPriority& info = mManager.Get()->GetPriorityInfo(p);
            counts += std::to_string(info.mRunningCount) + std::to_string(info.mPausedCount) + " ";
        }
        for (const std::string& step : TakeLog()) counts += step + " ";
        seen.push_back(counts);
    }
    // Running and paused counts of High, Normal and Idle, then the steps. The
    // High task added in the first frame, which has used up its budget,
    // waits for the next; the paused ordered queue stays counted as paused.
    EXPECT_EQ(seen, (std::vector<std::string>{"00 10 00 s-0 ", "00 00 01 h-0 s-1 o-0 o-1 ", "00 00 01 ",
                                              "00 00 11 i-0 ", "00 00 01 i-1 "}));
}

TEST_F(QueueManagerTest, DestroyedManagerLetsGoOfItsQueues)
{
    vynTaskQueue kept = mManager.AddQueue(Name("kept"), Async, Normal);
    vynTask inKept = Add(kept, Body("k"));
    vynTask inDefault = Add(Default(Normal), Body("d"));
    mManager = vynQueueManager();
    EXPECT_EQ(inDefault.GetState(), vynTask::eFinished); // its queue went with the manager
    EXPECT_FALSE(inDefault.GetTaskQueue().IsOk());
    EXPECT_EQ(kept.GetState(), vynTask::eRunning); // still referred to: lives on, not updated
    EXPECT_EQ(inKept.GetTaskQueue(), kept);
}

// Records the overlay's texts with their positions.
class CRecordingDraw final : public qortest::CNullGuiDebugObj {
public:
    std::vector<std::string> texts;
    int boxes = 0;
    void DrawBox2D(const Vec2&, const Vec2&, const Vec4&, const Vec4&) override { ++boxes; }
    void DrawText(const Vec2& p, const char* text, bool, const Vec4&, const float&) override
    {
        texts.push_back(std::to_string(static_cast<int>(p.x)) + "," + std::to_string(static_cast<int>(p.y)) + " " +
                        text);
    }
    using CNullGuiDebugObj::DrawText;
};

TEST_F(QueueManagerTest, DebugOverlayListsPrioritiesQueuesAndTasks)
{
    Add(Default(Normal), Body("net"));
    mManager.ToggleDrawDebugInfo();
    Frame(16); // nothing registered: nothing drawn, nothing breaks

    CRecordingDraw draw;
    qor::vyn::dbg::AddGuiDebug(&draw);
    Frame(16);
    qor::vyn::dbg::RemoveGuiDebug(&draw);
    EXPECT_EQ(draw.texts, (Log{"5,1 === High Priority ===", "110,13 [   finished  ] Default Queue",
                               "5,25 === Normal Priority ===", "110,37 [   running   ] Default Queue",
                               "30,49           [running ] net",
                               "5,61 === Idle Priority ===", "110,73 [   finished  ] Default Queue"}));
    EXPECT_EQ(draw.boxes, 8); // frame and bar for each queue and task line
}

TEST_F(QueueManagerTest, SelfTestLoadRunsAndLeavesCleanly)
{
    TNotices notices;
    qor::vyn::QueueManagerTest_Init(mManager);
    EXPECT_EQ(QueueCount(High), 3u);
    EXPECT_EQ(QueueCount(Normal), 5u);
    EXPECT_EQ(QueueCount(Idle), 3u);
    EXPECT_TRUE(mManager.Get()->IsDrawingDebugInfo());
    for (int frame = 0; frame < 5; ++frame) Frame(16);
    const auto& normal = mManager.Get()->GetPriorityInfo(Normal).mQueues;
    EXPECT_EQ(normal[1]->GetState(), vynTask::eError);    // the synchronous one stops
    EXPECT_EQ(normal[2]->GetState(), vynTask::eFinished); // the asynchronous one drops its failed task
    EXPECT_EQ(mManager.Get()->GetPriorityInfo(High).mRunningCount, 2);
    EXPECT_EQ(notices.sCount, 2);
    qor::vyn::QueueManagerTest_End();
    EXPECT_EQ(QueueCount(High), 1u);
    EXPECT_EQ(QueueCount(Normal), 1u);
    EXPECT_EQ(QueueCount(Idle), 1u);
    qor::vyn::QueueManagerTest_End(); // a second end does nothing
}

} // namespace
